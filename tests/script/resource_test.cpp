// Script resources: the sorted sub table over several images, lookups, and
// images that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script_fixture.hpp"

using namespace scpt;

namespace {

// Every sub holds a single END, as these tests look at names and addresses and never run the code.
std::vector<uint8_t> fileWith(const std::vector<std::string>& names, std::vector<uint8_t> include = {}) {
    File f;
    f.include = std::move(include);
    for (const std::string& n : names) f.subs.push_back(Sub{n, {ins(0, OP_END)}});
    return build(f).bytes;
}

// The resource refers to the bytes of img instead of copying them: findSub returns addresses
// inside the vector. So img must stay alive and unresized for as long as subs are looked up.
int add(SptResourceInf& r, const std::vector<uint8_t>& img) {
    return r.addScript(img.data(), static_cast<uint32_t>(img.size()));
}

// Reads the names in table order, so a comparison checks the sorting as well as the contents.
std::vector<std::string> tableNames(const SptResourceInf& r) {
    std::vector<std::string> v;
    for (int i = 0; i < r.subCount(); ++i) v.emplace_back(r.subEntry(i)->name);
    return v;
}

// Records the include areas it is given and can add a file from one.
class IncludingResource : public SptResourceInf {
public:
    std::vector<std::vector<uint8_t>> seen;
    std::vector<uint8_t> included;
    // Starts at -2 to tell "never called" from -1, the result of a refused file.
    int includedIndex = -2;
    // addScript calls this for a file with an include area, and this calls addScript again. The
    // outer call must therefore have its slot and table in order before it gets here.
    int parseIncludes(const uint8_t* area, uint32_t size) override {
        seen.emplace_back(area, area + size);
        if (!included.empty()) {
            includedIndex = addScript(included.data(), static_cast<uint32_t>(included.size()));
            included.clear();
        }
        return -1;  // a failure here does not change addScript's result
    }
};

}  // namespace

TEST(SptResource, InterleavedFilesGiveOneSortedTableAndLookupsFindTheRightImage) {
    const auto first = fileWith({"a", "c"});
    const auto second = fileWith({"b", "d", "c"});
    SptResourceInf r;
    EXPECT_EQ(add(r, first), 0);
    EXPECT_EQ(add(r, second), 1);
    EXPECT_EQ(r.fileCount(), 2);
    EXPECT_EQ(tableNames(r), (std::vector<std::string>{"a", "b", "c", "c", "d"}));
    // A later equal name goes in front of the existing one.
    EXPECT_EQ(r.subEntry(2)->file, 1);
    EXPECT_EQ(r.subEntry(3)->file, 0);

    // "c" is left out because both files define it; the others have just one image their address
    // can lie in.
    const std::pair<const char*, const std::vector<uint8_t>*> expect[] = {
        {"a", &first}, {"b", &second}, {"d", &second}};
    for (const auto& [name, img] : expect) {
        const uint8_t* at = r.findSub(name);
        ASSERT_NE(at, nullptr) << name;
        EXPECT_GE(at, img->data()) << name;
        EXPECT_LT(at, img->data() + img->size()) << name;
        // The first instruction, 16 bytes behind the sub's start.
        EXPECT_EQ(at, r.findSubEntry(name)->address + kSubHeaderSize) << name;
    }
    // The two misses fall behind the last name and in front of the first, the ends of the sorted
    // table.
    EXPECT_EQ(r.findSub("e"), nullptr);
    EXPECT_EQ(r.findSub(""), nullptr);
}

TEST(SptResource, NamesCompareAsUnsignedBytes) {
    // The first file is stored unsorted here; it is sorted on the way in.
    const auto img = fileWith({"abc", "\x80z", "Zed", ""});
    const auto more = fileWith({"\xff", " ", "B"});
    SptResourceInf r;
    ASSERT_EQ(add(r, img), 0);
    ASSERT_EQ(add(r, more), 1);
    // As signed bytes, 0x80 and 0xff would be negative and sort in front of the letters. As
    // unsigned ones they come last, and the empty name, a prefix of every other, comes first.
    EXPECT_EQ(tableNames(r), (std::vector<std::string>{"", " ", "B", "Zed", "abc", "\x80z", "\xff"}));
    for (const char* n : {"", " ", "B", "Zed", "abc", "\x80z", "\xff"}) EXPECT_NE(r.findSub(n), nullptr) << n;
}

TEST(SptResource, EmptyResourceFindsNothing) {
    SptResourceInf r;
    EXPECT_EQ(r.findSub("main"), nullptr);
    EXPECT_EQ(r.subEntry(0), nullptr);
    EXPECT_EQ(r.image(0), nullptr);
}

TEST(SptResource, FileWithoutSubsTakesASlotAndHasItsIncludesParsed) {
    IncludingResource r;
    const auto img = fileWith({}, {'A', 'N', 'I', 'M', 0, 0, 0, 0});
    // The file gets index 0 although it adds nothing to the table, so file indexes count files and
    // not subs.
    EXPECT_EQ(add(r, img), 0);
    EXPECT_EQ(r.fileCount(), 1);
    EXPECT_EQ(r.subCount(), 0);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0], (std::vector<uint8_t>{'A', 'N', 'I', 'M', 0, 0, 0, 0}));
    // A file without an include area is not passed to parseIncludes.
    EXPECT_EQ(add(r, fileWith({"x"})), 1);
    EXPECT_EQ(r.seen.size(), 1u);
}

TEST(SptResource, IncludedFileIsAddedBehindTheIncludingOne) {
    IncludingResource r;
    r.included = fileWith({"inner"});
    const auto outer = fileWith({"outer"}, {1, 2, 3, 4});
    // The including file has index 0 and the included one 1, so the outer slot is taken before the
    // includes are parsed. The -1 from parseIncludes doesn't turn this result into a failure.
    EXPECT_EQ(add(r, outer), 0);
    EXPECT_EQ(r.includedIndex, 1);
    EXPECT_EQ(r.fileCount(), 2);
    EXPECT_NE(r.findSub("inner"), nullptr);
    EXPECT_NE(r.findSub("outer"), nullptr);
}

TEST(SptResource, ThirtyThirdFileIsRefused) {
    SptResourceInf r;
    // Holds all images until the end of the test, because the lookups below still read from them.
    std::vector<std::vector<uint8_t>> imgs;
    for (int i = 0; i < 33; ++i) imgs.push_back(fileWith({"s" + std::to_string(i)}));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(add(r, imgs[i]), i);
    // Indexes 0 to 31 are taken. The refusal must leave both the file count and the sub table as
    // they were, so "s32" can't be found.
    EXPECT_EQ(add(r, imgs[32]), -1);
    EXPECT_EQ(r.fileCount(), 32);
    EXPECT_EQ(r.findSub("s32"), nullptr);
    EXPECT_NE(r.findSub("s31"), nullptr);
}

namespace {

// Image with subs "a" and "b"; the names begin right behind the offsets.
std::vector<uint8_t> twoSubs() { return fileWith({"a", "b"}); }
// Holds because twoSubs has no include area. Two offsets of 4 bytes follow, so the names start 8
// bytes further on.
constexpr uint32_t kOffsetsAt = kHeaderSize;

struct BadImage {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&);
};

// Each row breaks one rule and leaves the rest of the image alone where it can. The offset
// 0xFFFFFFF0 is picked for its overflow: adding the 16 bytes of a sub header gives 0 in 32 bits,
// so a bounds check that adds first would let it pass.
const BadImage kBadImages[] = {
    {"shorter than the header", [](std::vector<uint8_t>& b) { b.resize(kHeaderSize - 1); }},
    {"wrong magic", [](std::vector<uint8_t>& b) { b[3] = 'X'; }},
    {"version 2", [](std::vector<uint8_t>& b) { put16(b.data() + kOffVersion, 2); }},
    {"version 0", [](std::vector<uint8_t>& b) { put16(b.data() + kOffVersion, 0); }},
    {"include area past the end", [](std::vector<uint8_t>& b) { put16(b.data() + kOffIncludeSize, 0xFFFF); }},
    {"sub offsets past the end", [](std::vector<uint8_t>& b) { put16(b.data() + kOffSubCount, 0xFFFF); }},
    {"names past the end", [](std::vector<uint8_t>& b) { b.resize(kOffsetsAt + 8); }},
    {"last name not terminated",
     [](std::vector<uint8_t>& b) {
         // Offsets 0 keep the subs inside; the last name runs to the end.
         b.resize(kOffsetsAt + 8 + 3);
         // The cut removes the sub code as well, so the old offsets would point outside and the
         // image would be refused for that instead of for its name.
         put32(b.data() + kOffsetsAt, 0);
         put32(b.data() + kOffsetsAt + 4, 0);
         b.back() = 'b';
     }},
    {"sub header past the end",
     [](std::vector<uint8_t>& b) { put32(b.data() + kOffsetsAt + 4, static_cast<uint32_t>(b.size()) - 8); }},
    {"sub offset far outside", [](std::vector<uint8_t>& b) { put32(b.data() + kOffsetsAt, 0xFFFFFFF0u); }},
};

}  // namespace

TEST(SptResource, MalformedImagesAreRefusedAndChangeNothing) {
    for (const BadImage& bad : kBadImages) {
        SptResourceInf r;
        // A valid file goes in first, so that there is a table and a file count a refused image
        // could damage.
        const auto good = fileWith({"main"});
        ASSERT_EQ(add(r, good), 0);
        std::vector<uint8_t> img = twoSubs();
        bad.spoil(img);
        EXPECT_EQ(add(r, img), -1) << bad.what;
        EXPECT_EQ(r.fileCount(), 1) << bad.what;
        EXPECT_EQ(tableNames(r), std::vector<std::string>{"main"}) << bad.what;
        EXPECT_EQ(r.image(1), nullptr) << bad.what;
    }
    SptResourceInf r;
    // The size claims 100 bytes, so the null pointer has to be noticed before anything is read.
    EXPECT_EQ(r.addScript(nullptr, 100), -1);
}
