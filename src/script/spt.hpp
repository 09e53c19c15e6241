#pragma once
// The script interpreter: one script instance (SptInf) per owner object, with
// a main execution context and any number of asynchronous contexts
// (SptBaseInf), each with its own float clock, instruction position and
// 4096-byte typed stack. Once per frame the owner calls SptInf::run; every
// context runs the instructions that have become due, then its clock moves
// on by the speed given.
//
// The interpreter knows the base opcodes 0-89 (sptformat.hpp). Every other
// opcode and every owner variable (negative references other than -1) goes to
// the owner through the virtual operations of SptInf, so that a derived
// class adds its own instruction set and variables on the same engine.
//
// Script images are outside input. Every instruction is checked to lie
// inside its image before it is read, jumps and calls must land inside it,
// strings must end inside their instruction, and every stack access stays
// inside the stack. The position of the next instruction is kept as an image
// index and an offset; call frames are recorded by the context itself, so a
// return resumes only where this context really made a call.
//
// Scripts run on the main thread only; nothing here locks.

#include <cstdint>

#include "script/sptformat.hpp"
#include "script/sptresource.hpp"

class SptInf;

class SptBaseInf {
public:
    static constexpr int32_t STACK_SIZE = 4096;
    // A context that runs this many instructions in one frame is looping
    // without waiting; it is ended so that the frame cannot hang. Valid
    // scripts stay far below. An open SptFrameBudget bounds all contexts
    // together as well.
    static constexpr int32_t MAX_STEPS_PER_FRAME = 100000;
    // The bound execute applies: MAX_STEPS_PER_FRAME in the game. The enemy
    // and script fuzz targets lower it, so that a script looping without a wait
    // reaches the bound in a few thousand steps instead of spending most of
    // an input on repeating them.
    static inline int32_t s_stepLimit = MAX_STEPS_PER_FRAME;

    SptBaseInf();
    SptBaseInf(const SptBaseInf&) = delete;
    SptBaseInf& operator=(const SptBaseInf&) = delete;

    // Runs the due instructions, then adds speed to the clock. 0, or -1 when
    // the context has ended (or ends now).
    int execute(float speed);

    // Arguments of the current instruction, for the owner's handlers.
    // Argument i of an instruction whose arguments are all 4 bytes wide is
    // the word at byte 16 + 4i; one that lies outside the instruction reads
    // as 0. A set mask bit makes it a variable reference.
    int32_t getIntArg(int i);
    float getFloatArg(int i);
    // Resolve a reference read elsewhere: >= 0 a local of the current frame,
    // -1 pops the stack, other negative ids are the owner's variables.
    int32_t getIntVar(int32_t ref);
    float getFloatVar(float ref);
    // Address of the variable integer argument 0 names / float argument i
    // names; null when the argument is a constant, names no writable
    // variable, or names a stack slot that is not word-aligned.
    int32_t* getIntArgAddress();
    float* getFloatArgAddress(int i);
    int32_t* getIntVarAddress(int32_t ref);
    float* getFloatVarAddress(float ref);

    // Decoding help for owners whose arguments are not all 4 bytes wide.
    // Byte offsets count from the start of the instruction (16 = argument 0).
    // The string argument at byte `at`: its text, or null when the length
    // word, the text or its terminating zero would lie outside the
    // instruction; *next receives the offset of the argument behind it.
    const char* getStringArg(uint32_t at, uint32_t* next) const;
    // The 4-byte argument at byte `at`, resolved as a variable when mask bit
    // `maskBit` is set (bits 16 and above are never set).
    int32_t getIntArgAt(uint32_t at, int maskBit);
    float getFloatArgAt(uint32_t at, int maskBit);

    // The current instruction (header first) and its header; null and a
    // zero header when the context has ended or has not fetched it yet.
    const uint8_t* instruction() const;
    scpt::InstrHeader header() const;
    uint32_t instructionSize() const { return m_instrSize; }

    // Typed stack. push: 0, or -1 when the value does not fit (nothing is
    // written). pop: 0, or -1 when fewer than two words are on the stack
    // (*bits gets 0); a value of the other kind is converted.
    int push(char tag, uint32_t bits);
    int pushInt(int32_t v);
    int pushFloat(float v);
    int pop(char kind, uint32_t* bits);
    int32_t popInt();
    float popFloat();
    // Frames of local variables: 0, or -1 when nothing changed.
    int enterFrame(int32_t bytes);
    int leaveFrame();

    float time() const { return m_time; }
    void setTime(float t) { m_time = t; }
    int32_t stackPointer() const { return m_sp; }
    int32_t frameBase() const { return m_fb; }
    // Address of the local at byte offset `offset` of the current frame, or
    // null when it is not a whole aligned word inside the stack.
    int32_t* localAddress(int32_t offset);
    int32_t id() const { return m_id; }
    SptInf* owner() const { return m_owner; }
    uint8_t rankMask() const { return m_rankMask; }
    void setRankMask(uint8_t mask) { m_rankMask = mask; }
    int32_t markValue() const { return m_markValue; }
    uint32_t markFlags() const { return m_markFlags; }
    bool isRunning() const { return m_image != nullptr; }
    // Index of the image holding the next instruction and its offset there
    // (-1 and 0 once the context has ended).
    int32_t file() const { return m_file; }
    uint32_t position() const { return m_pos; }

    // Puts the context at the first instruction of a sub of its owner's
    // resource, clock untouched; 0, or -1 (context ended) when the sub does
    // not exist.
    int setSub(const char* name);
    // Ends the context: it has no next instruction any more.
    void end();

private:
    friend class SptInf;

    // A call frame as this context saved it, at stack offset `at`.
    struct CallRecord {
        int16_t at;
        int16_t file;  // -1: no return address, returning ends the context
        int32_t savedSp;
        float time;
        uint32_t offset;
    };
    static constexpr int32_t FRAME_WORDS = 12;
    static constexpr int32_t MAX_CALLS = STACK_SIZE / FRAME_WORDS + 1;

    struct Slot {
        int32_t stackAt = -1;  // byte offset into the stack, or -1
        void* address = nullptr;  // an owner variable
    };

    bool fetch();
    int fault();
    bool argBit(int i) const;
    uint32_t rawArg(uint32_t at) const;
    Slot intSlot(int32_t ref);
    Slot floatSlot(float ref);
    Slot intArgSlot(int i);
    Slot floatArgSlot(int i);
    void storeInt(const Slot& s, int32_t v);
    void storeFloat(const Slot& s, float v);
    void* slotAddress(const Slot& s);
    bool readStack(int64_t at, uint32_t* v) const;
    bool writeStack(int64_t at, uint32_t v);
    void placeAt(const SptSubEntryInf* entry);
    int jump();
    int call();
    int start(bool withId);
    int ret();
    int print();
    void dropCallsAbove(int32_t at);
    template <class Sink>
    bool readTypedArgs(uint32_t at, int firstArg, int count, Sink sink);

    // The stack and the call records come first: the few fields a frame
    // with nothing due reads then lie at the end, beside the instance's own
    // and its owner's, instead of 9 KB away from them.
    alignas(4) uint8_t m_stack[STACK_SIZE];
    CallRecord m_calls[MAX_CALLS];
    float m_time = 0.0f;
    const uint8_t* m_image = nullptr;  // image of the next instruction; null = ended
    uint32_t m_imageSize = 0;
    int32_t m_file = -1;
    uint32_t m_pos = 0;
    uint32_t m_instrSize = 0;  // size of the fetched current instruction, 0 = none
    uint16_t m_varMask = 0;    // its variable mask
    int32_t m_sp = 0;
    int32_t m_fb = 0;
    int32_t m_id = -1;
    SptInf* m_owner = nullptr;
    int32_t m_markValue = 0;
    uint8_t m_rankMask = 0xFF;
    uint32_t m_markFlags = 0;
    int32_t m_callCount = 0;
};

// The steps that every script run together may take while one of these
// lives: the enemy manager opens one for each frame of its walk. Each
// context has its own bound, but a damaged script can keep hundreds of
// contexts (in each of many instances) just below it; once the frame's
// steps are spent, a context with an instruction due is ended, as one that
// passed its own bound is, so that such a script slows one frame and not
// every frame after it. Without one open, SptInf::run opens one for its own
// instance. Valid scripts stay far below. Main thread only, like the
// scripts.
class SptFrameBudget {
public:
    static constexpr int64_t STEPS = 1000000;

    explicit SptFrameBudget(int64_t steps = STEPS);
    // Puts back the budget that was open before (if any).
    ~SptFrameBudget();
    SptFrameBudget(const SptFrameBudget&) = delete;
    SptFrameBudget& operator=(const SptFrameBudget&) = delete;

    // Steps left of the open budget; -1 when none is open.
    static int64_t left();

private:
    friend class SptBaseInf;
    // Takes one step: false when an open budget is spent.
    static bool take();

    int64_t m_outer;
};

// One node of an instance's context list; the head holds the main context.
struct SptLinkInf {
    SptBaseInf* context = nullptr;
    SptLinkInf* next = nullptr;
    SptLinkInf* prev = nullptr;
};

class SptInf {
public:
    // Live asynchronous contexts of one instance. A start beyond this ends
    // the starting context, as a start of a missing sub does; it keeps a
    // script that starts contexts in a loop from exhausting memory.
    static constexpr int32_t MAX_ASYNC_CONTEXTS = 1024;

    // A new instance whose main context is at the named sub with time 0; a
    // name that is not found gives an instance whose first run ends it.
    // Null when memory runs out.
    static SptInf* create(SptResourceInf* resource, const char* name);

    SptInf();
    SptInf(SptResourceInf* resource, const char* name);
    // Frees every asynchronous context.
    virtual ~SptInf();
    SptInf(const SptInf&) = delete;
    SptInf& operator=(const SptInf&) = delete;

    // Runs the current context's current instruction, whose opcode the
    // interpreter does not know. -1 keeps the context on this instruction
    // until the next frame; anything else goes on.
    virtual int runInstruction();
    // The owner's variables (ids below -1).
    virtual int32_t getIntVar(int32_t id);
    virtual int32_t* getIntVarAddress(int32_t id);
    virtual float getFloatVar(int32_t id);
    virtual float* getFloatVarAddress(int32_t id);

    // Resets the main context (clock 0, no instruction, id -1, mark value
    // and mark bit 0 cleared) and frees the asynchronous contexts.
    void initContext();
    // One frame: the main context, then the asynchronous ones newest first,
    // within the open SptFrameBudget (or one of its own when none is).
    // 0, or -1 when the main context has ended (the others then do not run).
    int run(float speed);
    void freeContexts();
    // A hint for a walk over many instances: asks the cache for the fields
    // a run with nothing due reads, while the walk still works on another.
    void prefetch() const;
    // Main context at the first instruction of the named sub, time 0.
    // 0, or -1 when there is no such sub (the main context has then ended).
    int setMainSub(const char* name);

    SptBaseInf* currentContext() { return m_current; }
    SptBaseInf* mainContext() { return &m_main; }
    SptResourceInf* resource() const { return m_resource; }
    void setResource(SptResourceInf* resource) { m_resource = resource; }
    int32_t asyncContextCount() const { return m_asyncCount; }
    // The context with this id: the main context first, then the
    // asynchronous ones newest first; null when none has it.
    SptBaseInf* findContext(int32_t id);

private:
    friend class SptBaseInf;
    struct AsyncNode;

    // A new asynchronous context linked behind the head, or null when the
    // limit is reached.
    SptBaseInf* addContext(int32_t id, uint8_t rankMask);
    void endAsyncContexts();

    // The main context first, so that its busy end meets the fields below
    // and those of the derived owner (see SptBaseInf).
    SptBaseInf m_main;
    SptBaseInf* m_current;
    SptResourceInf* m_resource = nullptr;
    SptLinkInf m_head;
    int32_t m_asyncCount = 0;
    bool m_running = false;  // inside run: contexts are ended, not freed
};
