#pragma once
// A script owner for the tests: it logs what its instructions see and has a
// few variables of its own, as an enemy would.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scpt/scptasm.hpp"
#include "script/spt.hpp"
#include "script/sptresource.hpp"

namespace scripttest {

// Owner opcodes of TestOwner.
constexpr int16_t OP_LOG = 300;    // i value: log (frame, value)
constexpr int16_t OP_LOGF = 301;   // f value: log (frame, value)
constexpr int16_t OP_HOLD = 302;   // stays on this instruction (returns -1)
constexpr int16_t OP_STORE = 303;  // i variable, i value: store through the address

// Owner variables.
constexpr int32_t VAR_INT = -100;       // writable integer
constexpr int32_t VAR_FLOAT = -101;     // writable float
constexpr int32_t VAR_READONLY = -102;  // integer 77 without an address

class TestOwner : public SptInf {
public:
    TestOwner(SptResourceInf* res, const char* name) : SptInf(res, name) {}

    int frame = 0;
    std::vector<std::pair<int, int32_t>> log;
    std::vector<std::pair<int, float>> logf;
    std::vector<int16_t> unknown;  // other owner opcodes seen
    int32_t intVar = 0;
    float floatVar = 0.0f;

    // One frame at the given speed; frames are counted from 1.
    int step(float speed = 1.0f) {
        ++frame;
        return run(speed);
    }
    // Runs until the main context ends or n frames have passed; the frame
    // in which run returned -1, or 0.
    int steps(int n, float speed = 1.0f) {
        for (int k = 0; k < n; ++k) {
            if (step(speed) != 0) return frame;
        }
        return 0;
    }
    std::vector<int32_t> values() const {
        std::vector<int32_t> v;
        for (const auto& e : log) v.push_back(e.second);
        return v;
    }

    int runInstruction() override {
        SptBaseInf* c = currentContext();
        switch (c->header().opcode) {
        case OP_LOG:
            log.emplace_back(frame, c->getIntArg(0));
            return 0;
        case OP_LOGF:
            logf.emplace_back(frame, c->getFloatArg(0));
            return 0;
        case OP_HOLD:
            return -1;
        case OP_STORE: {
            int32_t* p = c->getIntArgAddress();
            const int32_t v = c->getIntArg(1);
            if (p != nullptr) *p = v;
            return 0;
        }
        default:
            unknown.push_back(c->header().opcode);
            return 0;
        }
    }
    int32_t getIntVar(int32_t id) override {
        if (id == VAR_INT) return intVar;
        if (id == VAR_READONLY) return 77;
        if (id == VAR_FLOAT) return static_cast<int32_t>(floatVar);
        return 0;
    }
    int32_t* getIntVarAddress(int32_t id) override { return id == VAR_INT ? &intVar : nullptr; }
    float getFloatVar(int32_t id) override {
        if (id == VAR_FLOAT) return floatVar;
        if (id == VAR_INT) return static_cast<float>(intVar);
        return 0.0f;
    }
    float* getFloatVarAddress(int32_t id) override { return id == VAR_FLOAT ? &floatVar : nullptr; }
};

// One assembled file in a resource of its own.
struct Program {
    scpt::Image image;
    SptResourceInf res;

    explicit Program(const scpt::File& file) {
        std::string error;
        image = scpt::build(file, &error);
        EXPECT_FALSE(image.bytes.empty()) << error;
        EXPECT_EQ(res.addScript(image.bytes.data(), static_cast<uint32_t>(image.bytes.size())), 0);
    }
    explicit Program(std::vector<scpt::Sub> subs) : Program(scpt::File{{}, std::move(subs)}) {}

    std::unique_ptr<TestOwner> start(const char* name = "main") {
        return std::make_unique<TestOwner>(&res, name);
    }
};

inline scpt::Instr withRank(scpt::Instr in, uint8_t mask) {
    in.rankMask = mask;
    return in;
}

inline scpt::Instr labelled(const std::string& name, scpt::Instr in) {
    in.label = name;
    return in;
}

}  // namespace scripttest
