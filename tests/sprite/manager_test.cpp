// The sprite manager: pool and ids, lists and layers, families, handles,
// hooks and the tasks.
#include <algorithm>
#include <map>

#include "core/funcctrl.hpp"
#include "sprite_fixture.hpp"

namespace {

// Draws counted per sprite by the draw hook.
std::map<SprtInf*, int> g_draws;
// The owner argument is ignored and the count is keyed by the sprite's address. Reading g_draws
// for a sprite that was never drawn inserts it with the count 0, so the tests can compare with 0
// without looking for the key first.
int32_t countDraw(void*, SprtInf* s) {
    ++g_draws[s];
    return 0;
}

// Walks the chain as the last calc left it, so callers run frame() first. The layer indexes
// m_layerHead directly and has to be a valid one.
std::vector<SprtInf*> layerChain(SprtCtrlInf& c, int layer) {
    std::vector<SprtInf*> out;
    for (SprtInf* s = c.m_layerHead[layer]; s; s = s->m_nextInLayer) out.push_back(s);
    return out;
}

}  // namespace

// Works on one animation file in slot 0. Sprites are named by id and looked up again after each
// step, because a pointer kept across a calc may belong to a deleted sprite.
class ManagerTest : public SpriteTest {
public:
    // The base goes first because load() needs its manager. The draw counts are cleared since
    // their keys are plain addresses: a sprite of this test could otherwise inherit the count of
    // an earlier one at the same address.
    void SetUp() override {
        SpriteTest::SetUp();
        m_file = load(0, {waitingEntry(4)});
        ASSERT_NE(m_file, nullptr);
        g_draws.clear();
    }

    // Creates a root sprite without a position. The result is 0 when the manager refuses the
    // creation.
    int32_t create(int32_t layer, uint32_t flags = 0, int32_t script = 0) {
        int32_t id = 0;
        m_ctrl->createSprt(layer, nullptr, m_file, &id, script, flags);
        return id;
    }
    // The parent has to be a live sprite. The default script is 1 where create() uses 0, so parent
    // and child differ in script number.
    int32_t child(SprtInf* parent, uint32_t flags = 0, int32_t script = 1) {
        int32_t id = 0;
        m_ctrl->createChildSprt(flags, m_file, &id, script, parent);
        return id;
    }
    SprtInf* find(int32_t id) { return m_ctrl->findSprt(id); }
    // One calc of both lists, interface first. A deletion asked for by id only flags the sprite;
    // it stays findable until this calc removes it.
    void frame() {
        m_ctrl->calcUI();
        m_ctrl->calcWorld();
    }

    SprtGroupInf* m_file = nullptr;
};

TEST_F(ManagerTest, IdsStartAtOneAndSkipZero) {
    const int32_t first = create(1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(create(1), 2);
    // m_nextId holds the last id given out and is incremented before use: -1 becomes 0, which is
    // skipped, so the sprite gets 1.
    m_ctrl->m_nextId = -1;
    const int32_t wrapped = create(1);
    EXPECT_EQ(wrapped, 1);
    // Two sprites now carry id 1: the lookup finds the first in list order.
    SprtInf* firstSprite = m_ctrl->m_worldHead->sprite;
    EXPECT_EQ(find(1), firstSprite);
    // Deletion by id goes through the same lookup, so it takes only the first of the two; the
    // survivor is the newest sprite, at the tail.
    m_ctrl->deleteSprtById(1);
    frame();
    EXPECT_EQ(find(1), m_ctrl->m_worldTail->sprite);
    EXPECT_NE(find(1), firstSprite);

    // Incrementing past the largest value goes on with negative ids, which are as valid as
    // positive ones.
    m_ctrl->m_nextId = INT32_MAX;
    EXPECT_EQ(create(1), INT32_MIN);
    EXPECT_EQ(find(INT32_MIN)->m_id, INT32_MIN);

    // A sprite zero-filled after it was linked has id 0 but is never found.
    SprtInf* s = find(2);
    SprtGroupInf::setScript(nullptr, s, 0);
    EXPECT_EQ(s->m_id, 0);
    EXPECT_EQ(find(0), nullptr);
    EXPECT_EQ(find(2), nullptr);
    frame();  // its first calc deletes it
    // Four sprites were created in layer 1. The first with id 1 and the one that had id 2 are
    // gone, which leaves the second id 1 and INT32_MIN.
    EXPECT_EQ(layerChain(*m_ctrl, 1).size(), 2u);
}

// The in-use marks are set by hand here to steer the probe. The cursor moves past each entry it
// tries, busy or not.
TEST_F(ManagerTest, PoolCursorProbesTwoEntriesThenSpillsToTheHeap) {
    m_ctrl->m_poolCursor = 10;
    SprtInf* a = m_ctrl->allocSprt();
    EXPECT_EQ(a, &m_ctrl->m_pool[10]);
    EXPECT_EQ(m_ctrl->m_poolCursor, 11);

    m_ctrl->m_inUse[11] = 1;  // the cursor's entry busy, the next one free
    SprtInf* b = m_ctrl->allocSprt();
    EXPECT_EQ(b, &m_ctrl->m_pool[12]);
    // Entry 11 was busy and 12 was taken, so the cursor moved by two, from 11 to 13.
    EXPECT_EQ(m_ctrl->m_poolCursor, 13);

    m_ctrl->m_inUse[13] = m_ctrl->m_inUse[14] = 1;  // both busy: a heap instance
    SprtInf* c = m_ctrl->allocSprt();
    EXPECT_FALSE(m_ctrl->isPoolSprt(c));
    // The cursor passes both busy entries even though neither was used; the search stops there
    // instead of trying entry 15.
    EXPECT_EQ(m_ctrl->m_poolCursor, 15);
    EXPECT_FLOAT_EQ(c->m_scale.x, 1.0f);  // reset
    // Linked and deleted like any other sprite.
    const int32_t id = m_ctrl->addSprt(c);
    m_ctrl->deleteSprtById(id);
    frame();
    EXPECT_EQ(find(id), nullptr);

    // The last entry is busy, so the second probe wraps to entry 0, free because this test has
    // allocated from entry 10 upwards.
    m_ctrl->m_poolCursor = SprtCtrlInf::kPoolSize - 1;
    m_ctrl->m_inUse[SprtCtrlInf::kPoolSize - 1] = 1;
    EXPECT_EQ(m_ctrl->allocSprt(), &m_ctrl->m_pool[0]);  // wraps
    EXPECT_EQ(m_ctrl->m_poolCursor, 1);
}

// A broken script cannot grow the sprites without end: past the bound every
// kind of creation fails with the id 0 (over whatever the handle held), and
// a deletion makes room again.
TEST_F(ManagerTest, CreationFailsCleanlyOnceTheBoundIsHeld) {
    // Counts the world list alone, which is enough because no sprite of this test is created with
    // SPRTCREATE_UI.
    auto held = [&] {
        int n = 0;
        for (SprtNode* p = m_ctrl->m_worldHead; p; p = p->next) ++n;
        return n;
    };
    int32_t first = create(1);
    // Starts at 1 because the sprite above already counts, so the loop ends with exactly
    // kMaxSprites held.
    for (int n = 1; n < SprtCtrlInf::kMaxSprites; ++n) ASSERT_NE(create(1), 0) << n;
    EXPECT_EQ(held(), SprtCtrlInf::kMaxSprites);

    SprtInf* parent = find(first);
    ASSERT_NE(parent, nullptr);
    // A value no creation here would give, set again before each call, shows that 0 is really
    // written and the handle not just left alone.
    int32_t id = 12345;
    // The handle's address comes back on failure too, so a caller has to look at the id, not at
    // the returned pointer.
    EXPECT_EQ(m_ctrl->createSprt(1, nullptr, m_file, &id, 0, 0), &id);
    EXPECT_EQ(id, 0);
    id = 12345;
    m_ctrl->createChildSprt(0, m_file, &id, 1, parent);
    EXPECT_EQ(id, 0);
    id = 12345;
    m_ctrl->createSprtCopy(m_file, parent, &id, 0);
    EXPECT_EQ(id, 0);
    // Without a handle there is nowhere to write the 0; the call must cope with that at the bound
    // as well.
    m_ctrl->createSprt(1, nullptr, m_file, nullptr, 0, 0);
    EXPECT_EQ(parent->m_familyNode.next, nullptr) << "no child was linked";
    frame();
    EXPECT_EQ(held(), SprtCtrlInf::kMaxSprites);

    m_ctrl->deleteSprtById(first);
    frame();
    // One deletion makes room for exactly one sprite: this creation succeeds and the next is
    // refused again.
    EXPECT_NE(create(1), 0);
    EXPECT_EQ(create(1), 0);
}

TEST_F(ManagerTest, CreateSetsLayerPositionAndListPlace) {
    const platform::Vec3 p{10, 20, 3};
    int32_t field = 0, plain = 0, front = 0, keep = 0;
    m_ctrl->createSprt(6, &p, m_file, &field, 0, SPRTCREATE_FIELD);
    m_ctrl->createSprt(6, &p, m_file, &plain, 0, 0);
    m_ctrl->createSprt(6, nullptr, m_file, &front, 0, SPRTCREATE_FRONT);
    m_ctrl->createSprt(6, &p, m_file, &keep, 0, SPRTCREATE_SCRIPT_POS);
    // SPRTCREATE_FIELD shifts the position by (224, 16): 10 + 224 = 234 and 20 + 16 = 36, with z
    // unchanged.
    EXPECT_FLOAT_EQ(find(field)->m_basePos.x, 234);
    EXPECT_FLOAT_EQ(find(field)->m_basePos.y, 36);
    EXPECT_FLOAT_EQ(find(field)->m_basePos.z, 3);
    EXPECT_FLOAT_EQ(find(plain)->m_basePos.x, 10);
    EXPECT_FLOAT_EQ(find(front)->m_basePos.x, 0);
    // With SPRTCREATE_SCRIPT_POS the given position lands in m_pos; without it m_pos stays 0 and
    // the position goes to m_basePos.
    EXPECT_FLOAT_EQ(find(keep)->m_pos.y, 20);
    EXPECT_FLOAT_EQ(find(plain)->m_pos.y, 0);
    EXPECT_EQ(find(plain)->m_file, m_file);
    EXPECT_EQ(find(plain)->m_scriptIndex, 0);
    frame();
    // Drawn in list order: the head first.
    EXPECT_EQ(layerChain(*m_ctrl, 6),
              (std::vector<SprtInf*>{find(front), find(field), find(plain), find(keep)}));
    // A negative layer keeps the layer the instance had.
    m_ctrl->m_poolCursor = 100;
    // The cursor makes the next creation take entry 100, so the layer planted here shows that
    // neither the allocation nor the script bind resets it.
    m_ctrl->m_pool[100].m_layer = 9;
    EXPECT_EQ(find(create(-1))->m_layer, 9);
}

TEST_F(ManagerTest, InterfaceSpritesDrawInLayers30And31) {
    const int32_t five = create(5, SPRTCREATE_UI);
    const int32_t top = create(31, SPRTCREATE_UI);
    const int32_t head = create(30, SPRTCREATE_UI | SPRTCREATE_FRONT);
    // The move to layers 30 and 31 happens in the calc: until then an interface sprite keeps the
    // layer it was created with.
    frame();
    EXPECT_EQ(find(five)->m_layer, 30);
    EXPECT_EQ(find(top)->m_layer, 31);
    EXPECT_EQ(layerChain(*m_ctrl, 30), (std::vector<SprtInf*>{find(head), find(five)}));
    EXPECT_EQ(layerChain(*m_ctrl, 31), (std::vector<SprtInf*>{find(top)}));
    EXPECT_TRUE(layerChain(*m_ctrl, 5).empty());
}

TEST_F(ManagerTest, WorldSpritesOutsideTheWorldLayersRunButAreNotDrawn) {
    const int32_t id = create(40);
    find(id)->m_drawHook = countDraw;
    frame();
    // Every valid layer is drawn, then one number on each side of the range, which drawLayer has
    // to ignore.
    for (int l = 0; l < SprtCtrlInf::kLayerCount; ++l) m_ctrl->drawLayer(l);
    m_ctrl->drawLayer(-1);
    m_ctrl->drawLayer(32);
    ASSERT_NE(find(id), nullptr);
    EXPECT_EQ(g_draws[find(id)], 0);
}

TEST_F(ManagerTest, DeletingARootTakesItsFamilyAChildGoesAlone) {
    const int32_t root = create(2);
    const int32_t c1 = child(find(root));
    const int32_t grand = child(find(c1));
    // An interface child of a world root: the family spans both lists, so deleting the root has to
    // empty both.
    const int32_t c2 = child(find(root), SPRTCREATE_UI);
    EXPECT_EQ(find(grand)->m_parent, find(c1));
    EXPECT_EQ(find(c2)->m_layer, 2);  // a child takes its parent's layer

    m_ctrl->deleteSprtById(c1);
    EXPECT_FALSE(find(root)->m_flags & SPRT_DELETE);
    frame();
    EXPECT_EQ(find(c1), nullptr);
    ASSERT_NE(find(grand), nullptr);
    EXPECT_EQ(find(grand)->m_parent, nullptr);  // its parent went
    EXPECT_NE(find(c2), nullptr);

    m_ctrl->deleteSprtById(root);
    frame();
    // The grandchild lost its parent pointer above but still goes with the root: family membership
    // follows the family chain, not m_parent.
    for (int32_t id : {root, grand, c2}) EXPECT_EQ(find(id), nullptr) << id;
    EXPECT_EQ(m_ctrl->m_worldHead, nullptr);
    EXPECT_EQ(m_ctrl->m_uiHead, nullptr);
}

TEST_F(ManagerTest, ShowHidePauseResumeActOnTheFamily) {
    int32_t root = create(2);
    int32_t kid = child(find(root));
    // Both start hidden, so each flag seen later comes from the call under test.
    for (int32_t id : {root, kid}) find(id)->m_flags &= ~SPRT_SHOWN;
    m_ctrl->showSprt(&kid);
    EXPECT_TRUE(find(kid)->m_flags & SPRT_SHOWN);
    EXPECT_FALSE(find(root)->m_flags & SPRT_SHOWN);
    m_ctrl->hideSprt(&kid);
    m_ctrl->showSprt(&root);
    EXPECT_TRUE(find(kid)->m_flags & SPRT_SHOWN);
    EXPECT_TRUE(find(root)->m_flags & SPRT_SHOWN);
    m_ctrl->pauseSprt(&root);
    // Pausing hides as well as freezes, and resuming undoes both. Comparing the two bits together
    // catches a call that changes only one.
    EXPECT_EQ(find(kid)->m_flags & (SPRT_SHOWN | SPRT_FROZEN), SPRT_FROZEN);
    m_ctrl->resumeSprt(&root);
    EXPECT_EQ(find(kid)->m_flags & (SPRT_SHOWN | SPRT_FROZEN), SPRT_SHOWN);
}

TEST_F(ManagerTest, HandlesOfVanishedSpritesAreCleared) {
    int32_t id = create(1);
    // Deleting by handle zeroes the handle at once, so the id is kept aside to play a stale handle
    // later.
    int32_t copy = id;
    m_ctrl->deleteSprtByHandle(&id);
    EXPECT_EQ(id, 0);
    frame();
    int32_t handle = copy;
    EXPECT_EQ(m_ctrl->findChildById(&handle, -1), 0);
    EXPECT_EQ(handle, 0);
    handle = copy;
    EXPECT_EQ(m_ctrl->findChildByHandle(&handle, 1), nullptr);
    EXPECT_EQ(handle, 0);
    handle = copy;
    EXPECT_EQ(m_ctrl->checkSprt(&handle), nullptr);
    EXPECT_EQ(handle, 0);
    // Operations by id on a vanished sprite do nothing.
    handle = copy;
    m_ctrl->showSprt(&handle);
    m_ctrl->setSprtPos(&handle, {1, 2, 3});
    m_ctrl->interruptSprt(copy, 2);
    EXPECT_EQ(m_ctrl->getSprtBasePos(copy), nullptr);
    // Unlike the three lookups above, these operations leave a stale handle as it was.
    EXPECT_EQ(handle, copy);
}

TEST_F(ManagerTest, FindChildWalksTheFamilyChain) {
    int32_t root = create(1, 0, 0);
    const int32_t a = child(find(root), 0, 2);
    // The chain is now root, b, a: the newest child comes first.
    const int32_t b = child(find(root), 0, 3);  // inserted right behind the root
    EXPECT_EQ(find(root)->findChild(3), find(b));
    EXPECT_EQ(find(root)->findChild(2), find(a));
    // For findChild, -1 takes the next sprite in the chain, here b, whereas findChildId below
    // answers -1 with the sprite it starts from.
    EXPECT_EQ(find(root)->findChild(-1), find(b));
    EXPECT_EQ(find(root)->findChildId(-1), root);
    EXPECT_EQ(find(root)->findChild(0), find(root));
    // The chain is root, b, a, so nothing follows a and b lies behind the starting point.
    EXPECT_EQ(find(a)->findChild(3), nullptr);  // only from the sprite onwards
    EXPECT_EQ(m_ctrl->findChildById(&root, 2), a);
}

TEST_F(ManagerTest, HooksOfCalcDeleteAndInterrupt) {
    // Every hook gets the owner the sprite keeps for them: each counter
    // below is the owner of the hooks that count into it.
    static int deleted = 0, interrupted = 0;
    deleted = interrupted = 0;
    const int32_t world = create(1);
    const int32_t ui = create(1, SPRTCREATE_UI);
    const int32_t kid = child(find(world));
    auto quit = [](void*, SprtInf*) -> int32_t { return 1; };
    for (int32_t id : {world, ui}) find(id)->m_calcHook = quit;
    find(kid)->m_deleteHook = [](void* owner, SprtInf*) -> int32_t {
        // Counts only if the hook was handed the owner set below, so a wrong owner shows up as a
        // missing deletion.
        if (owner == &interrupted) ++deleted;
        return 0;
    };
    for (int32_t id : {world, kid}) {
        find(id)->m_interruptHook = [](void* owner, SprtInf*, int32_t n) -> int32_t {
            *static_cast<int*>(owner) += n;
            return 0;
        };
        find(id)->m_hookOwner = &interrupted;
    }
    find(kid)->m_hookOwner = &interrupted;

    m_ctrl->interruptSprt(world, 3);
    // The interrupt reaches root and child, and the hooks run at once, before any calc: 3 + 3 = 6.
    EXPECT_EQ(interrupted, 6);
    EXPECT_EQ(find(kid)->m_pendingInterrupt, 3);
    m_ctrl->interruptSprtNow(kid, 4);  // a child alone
    // Only the child's hook adds its 4 to the 6; the root keeps its pending 3.
    EXPECT_EQ(interrupted, 10);
    EXPECT_EQ(find(world)->m_pendingInterrupt, 3);

    frame();
    // The world sprite's hook deletes it and its family (the child comes
    // later in the list, so in the same calc); the interface sprite's
    // result is ignored.
    EXPECT_EQ(find(world), nullptr);
    EXPECT_EQ(find(kid), nullptr);
    EXPECT_EQ(deleted, 1);
    EXPECT_NE(find(ui), nullptr);
}

TEST_F(ManagerTest, SpriteCreatedWhileDrawingIsDrawnFromTheNextFrame) {
    // Hooks are plain function pointers, so their lambdas cannot capture; the fixture and the new
    // id reach them through statics.
    static ManagerTest* self;
    static int32_t created;
    self = this;
    created = 0;
    const int32_t id = create(7);
    find(id)->m_drawHook = [](void*, SprtInf* s) -> int32_t {
        countDraw(nullptr, s);
        // Creates one sprite only, however often the hook runs.
        if (!created) {
            created = self->create(7);
            self->find(created)->m_drawHook = countDraw;
        }
        return 0;
    };
    frame();
    m_ctrl->drawLayer(7);
    ASSERT_NE(created, 0);
    // The new sprite can be found at once but joins a layer chain only in the next calc.
    EXPECT_EQ(g_draws[find(created)], 0);
    frame();
    m_ctrl->drawLayer(7);
    EXPECT_EQ(g_draws[find(created)], 1);
    EXPECT_EQ(g_draws[find(id)], 2);

    // A sprite flagged after the calc stays in the chain but is skipped.
    m_ctrl->deleteSprtById(created);
    m_ctrl->drawLayer(7);
    EXPECT_EQ(g_draws[find(created)], 1);
}

TEST_F(ManagerTest, CopyStartsWhereTheSourceIs) {
    const platform::Vec3 p{5, 6, 7};
    int32_t src = 0, copy = 0;
    m_ctrl->createSprt(12, &p, m_file, &src, 0, SPRTCREATE_UI);
    find(src)->m_pos = {1, 2, 3};
    find(src)->m_angle = {0.1f, 0.2f, 0.3f};
    m_ctrl->createSprtCopy(m_file, find(src), &copy, 1);
    SprtInf* c = find(copy);
    EXPECT_EQ(c->m_layer, 12);
    EXPECT_FLOAT_EQ(c->m_basePos.z, 7);
    // The source's m_pos arrives as the copy's m_offsetPos, while m_basePos is copied as it is.
    EXPECT_FLOAT_EQ(c->m_offsetPos.y, 2);
    EXPECT_FLOAT_EQ(c->m_angle.z, 0.3f);
    // The source is an interface sprite, yet a copy is linked into the world list.
    EXPECT_EQ(m_ctrl->m_worldTail, &c->m_listNode);
}

TEST_F(ManagerTest, ScriptsOfAFileStillLoadingLeaveTheSpriteZeroFilled) {
    m_file->m_pendingStep = 1;
    const int32_t id = create(3);
    // Back to 0, so the creation below fails because of its script number alone.
    m_file->m_pendingStep = 0;
    // The id is given after the failed bind, so the zero-filled sprite can still be found until
    // its first calc deletes it.
    ASSERT_NE(id, 0);
    SprtInf* s = find(id);
    EXPECT_EQ(s->m_file, nullptr);
    EXPECT_EQ(s->m_flags, 0u);
    EXPECT_EQ(s->m_ip, nullptr);
    const int32_t missing = create(3, 0, 99);  // no script 99
    EXPECT_EQ(find(missing)->m_ip, nullptr);
    frame();
    EXPECT_EQ(find(id), nullptr);
    EXPECT_EQ(find(missing), nullptr);
}

TEST_F(ManagerTest, SetSpriteSelectsARecordOfTheFile) {
    SprtGroupInf* file = load(1, {waitingEntry(1, 3)}, "three.anm");
    int32_t id = create(1);
    m_ctrl->setSpriteByIdFrom(&id, file, 2);
    SprtInf* s = find(id);
    EXPECT_EQ(s->m_spriteIndex, 2);
    EXPECT_EQ(s->m_sprite, &file->m_sprites[2]);
    EXPECT_FLOAT_EQ(s->m_width, 16);
    EXPECT_FLOAT_EQ(s->m_uv[1].x, 18.0f / 64);
    // The base matrix scales the unit quad of side 256 to the sprite's size, 16 / 256 = 0.0625;
    // the texture matrix takes the part of the 64-texel texture, 16 / 64 = 0.25.
    EXPECT_FLOAT_EQ(s->m_baseMatrix.m[0][0], 16.0f / 256);
    EXPECT_FLOAT_EQ(s->m_texMatrix.m[1][1], 16.0f / 64);
    // A sprite number the file does not have changes nothing.
    m_ctrl->setSpriteByIdFrom(&id, file, 3);
    m_ctrl->setSpriteByIdFrom(&id, file, -1);
    EXPECT_EQ(s->m_spriteIndex, 2);
}

TEST_F(ManagerTest, RestartKeepsTheTransformAndUndoesFlips) {
    int32_t id = create(1);
    SprtInf* s = find(id);
    // Negative scales go with the flip flags set below: undoing a flip clears the flag and negates
    // the scale again, -2 to 2.
    s->m_scale = {-2, -3};
    s->m_flags |= SPRT_FLIP_X | SPRT_FLIP_Y | SPRT_FROZEN | SPRT_WAITING;
    s->m_basePos = {4, 5, 6};
    s->m_color = 0x10203040;
    s->m_uvScrollSpeedUInterp.m_duration = 5;
    s->m_posInterp.m_duration = 5;
    m_ctrl->restartScriptById(&id, 2);
    EXPECT_EQ(s->m_scriptIndex, 2);
    EXPECT_FLOAT_EQ(s->m_scale.x, 2);
    EXPECT_FLOAT_EQ(s->m_scale.y, 3);
    // The mask leaves out SPRT_FROZEN, which lies above the low 16 bits and survives the restart;
    // the flips and SPRT_WAITING are gone.
    EXPECT_EQ(s->m_flags & 0xFFFF, (SPRT_SHOWN | SPRT_ROTATION_DIRTY));  // bit 0 cleared by the bind
    EXPECT_TRUE(s->m_flags & SPRT_FROZEN);
    EXPECT_FLOAT_EQ(s->m_basePos.y, 5);
    EXPECT_EQ(s->m_color, 0xFFFFFFFFu);
    EXPECT_EQ(s->m_posInterp.m_duration, 0);
    // The restart stops the position interpolation but leaves this one running.
    EXPECT_EQ(s->m_uvScrollSpeedUInterp.m_duration, 5);
    EXPECT_EQ(s->m_id, id);
}

TEST_F(ManagerTest, DestructorDeletesEverySprite) {
    static int deleted;
    deleted = 0;
    // Odd k makes interface sprites, so the five hooks cover both lists: three world sprites and
    // two interface ones.
    for (int k = 0; k < 5; ++k) find(create(1, k % 2 ? uint32_t{SPRTCREATE_UI} : 0u))->m_deleteHook = [](void*, SprtInf*) -> int32_t {
        ++deleted;
        return 0;
    };
    // This sixth sprite has no delete hook, so the count stays 5.
    find(create(1))->m_vertices = static_cast<sprtVERTEXC*>(std::malloc(64));
    m_ctrl->releaseAnim(0);  // the destructor leaves the slots to their owners
    m_ctrl.reset();
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(g_sprtCtrl, nullptr);
    // The destructor cleared the global, so the fixture gets a new manager and the global is
    // pointed at it.
    m_ctrl = std::make_unique<SprtCtrlInf>(m_device.get());
    g_sprtCtrl = m_ctrl.get();
}

TEST_F(ManagerTest, TasksAreRegisteredAtTheirPriorities) {
    // The slots stay with the old manager's files until TearDown.
    FuncCtrlInf chains;
    // Set before the manager is built, because its constructor registers the tasks with this
    // object.
    g_funcCtrl = &chains;
    auto mgr = std::make_unique<SprtCtrlInf>(m_device.get());
    auto priorities = [](funcChainInf& root) {
        std::vector<int32_t> out;
        // Starts behind the root's own node, which is a list head without a task of its own.
        for (funcChainNode* n = root.m_node.m_next; n; n = n->m_next) {
            EXPECT_TRUE(n->m_task->isActive());
            EXPECT_TRUE(n->m_task->m_flags & FUNCCHAIN_HEAP);
            out.push_back(n->m_task->m_priority);
        }
        return out;
    };
    EXPECT_EQ(priorities(chains.m_calcRoot), (std::vector<int32_t>{8, 27}));
    EXPECT_EQ(priorities(chains.m_drawRoot),
              (std::vector<int32_t>{4,  6,  8,  9,  11, 13, 16, 17, 18, 19, 20, 23, 25, 26,
                                    28, 30, 34, 36, 38, 41, 42, 50, 51, 52, 63, 64, 65, 66}));

    // One frame through the chains: the interface sprite lands in layer 30.
    int32_t id = 0;
    mgr->createSprt(2, nullptr, m_file, &id, 0, SPRTCREATE_UI);
    mgr->findSprt(id)->m_drawHook = countDraw;
    chains.runCalcChain();
    chains.runDrawChain();
    // Exactly one draw: no second task may cover layer 30.
    EXPECT_EQ(g_draws[mgr->findSprt(id)], 1);
    EXPECT_EQ(mgr->findSprt(id)->m_layer, 30);

    // A manager that goes while the chains live takes its tasks with it:
    // the next frame runs none of them.
    mgr.reset();
    EXPECT_EQ(chains.m_calcRoot.m_node.m_next, nullptr);
    EXPECT_EQ(chains.m_drawRoot.m_node.m_next, nullptr);
    chains.runCalcChain();
    chains.runDrawChain();

    chains.shutdown();
    // The chains are local to this test, so the global must not outlive them. The second manager's
    // destructor cleared g_sprtCtrl, which goes back to the fixture's.
    g_funcCtrl = nullptr;
    g_sprtCtrl = m_ctrl.get();
}

TEST_F(ManagerTest, UnitQuadIsASquareOfSide256BoundAsStream0) {
    m_ctrl->createUnitQuad();
    ASSERT_NE(m_ctrl->m_unitQuadBuffer, nullptr);
    // Four vertices of five floats, x, y, z, u and v: 4 × 20 = 80 bytes.
    EXPECT_EQ(m_ctrl->m_unitQuadBuffer->length(), 80u);
    EXPECT_EQ(m_ctrl->m_unitQuadBuffer->vertexFormat(), 0x102u);
    void* data = nullptr;
    ASSERT_EQ(m_ctrl->m_unitQuadBuffer->lock(0, 0, &data, platform::LockFlag::ReadOnly), 0);
    const auto* v = static_cast<const sprtVERTEXT*>(data);
    // One row per vertex, as x, y, z, u, v: left to right, top row first. The z column is not
    // compared.
    const float expect[4][5] = {{-128, -128, 0, 0, 0}, {128, -128, 0, 1, 0}, {-128, 128, 0, 0, 1}, {128, 128, 0, 1, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].x, expect[k][0]);
        EXPECT_EQ(v[k].y, expect[k][1]);
        EXPECT_EQ(v[k].u, expect[k][3]);
        EXPECT_EQ(v[k].v, expect[k][4]);
    }
    m_ctrl->m_unitQuadBuffer->unlock();
    m_ctrl->releaseUnitQuad();
    EXPECT_EQ(m_ctrl->m_unitQuadBuffer, nullptr);
}
