// The texture atlas and the sprite batch node: atlas operations, bounded growth, batched drawing equal to
// self-rendered drawing, and the atlas order kept through random edits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SGAutoreleasePool.h"
#include "SGDirector.h"
#include "SGGLProgram.h"
#include "SGShaderCache.h"
#include "SGSprite.h"
#include "SGSpriteBatchNode.h"
#include "SGTextureAtlas.h"
#include "sprite_test_support.h"

namespace sg2d::test {
namespace {

using AtlasTest = SpriteGLTest;

// A quad tagged by its letter (in the top-left x) covering the column [x, x + 16) of the target, full height.
V3F_C4B_T2F_Quad tagged(char letter, float x = 0.f, Color4B colour = Color4B(255, 255, 255, 255)) {
    // All four corners get the same colour, so a drawn column is flat.
    V3F_C4B_T2F_Quad q{};
    q.tl.vertices = Vertex3F{x, 128.f, float(letter)};
    q.bl.vertices = Vertex3F{x, 0.f, 0.f};
    q.tr.vertices = Vertex3F{x + 16.f, 128.f, 0.f};
    q.br.vertices = Vertex3F{x + 16.f, 0.f, 0.f};
    q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = colour;
    // The letter put into z above is cleared here, so every corner has z 0. The tag is kept only
    // in the top-left texture u.
    q.tl.vertices.z = 0.f;
    q.tl.texCoords.u = float(letter);  // the tag rides in an unused coordinate
    return q;
}

// Reads the tag of each of the first getTotalQuads quads. A zeroed quad reads as '\0', so a filled
// block shows up as embedded nulls.
std::string letters(SGTextureAtlas* atlas) {
    std::string out;
    V3F_C4B_T2F_Quad* quads = atlas->getQuads();
    for (unsigned int i = 0; i < atlas->getTotalQuads(); ++i) out += char(quads[i].tl.texCoords.u);
    return out;
}

// Writes content[i] into slot i with updateQuad, which sets the total to content.size(). The table
// below uses capacity 8.
SGTextureAtlas* atlasOf(const std::string& content, unsigned int capacity) {
    SGTextureAtlas* atlas = SGTextureAtlas::createWithTexture(quadrantTexture(4), capacity);
    for (unsigned int i = 0; i < content.size(); ++i) {
        const V3F_C4B_T2F_Quad q = tagged(content[i]);
        atlas->updateQuad(&q, i);
    }
    return atlas;
}

TEST_F(AtlasTest, OperationsMoveQuadsAsTheTableSays) {
    struct Case {
        const char* name;
        const char* start;
        std::function<void(SGTextureAtlas*)> op;
        const char* expected;
    };
    const V3F_C4B_T2F_Quad n = tagged('N');
    const V3F_C4B_T2F_Quad nm[2] = {tagged('N'), tagged('M')};
    // moveQuadsFromIndex takes the old index, the amount and the new index. So (3, 2, 1) moves D
    // and E to index 1, and (1, 2, 3) moves B and C after D and E; both end as ADEBC. The
    // eight-letter insert case fills capacity 8 exactly.
    const Case cases[] = {
        {"insert", "ABC", [&](SGTextureAtlas* a) { a->insertQuad(&n, 1); }, "ANBC"},
        {"insert at end", "ABC", [&](SGTextureAtlas* a) { a->insertQuad(&n, 3); }, "ABCN"},
        {"insert two", "ABC", [&](SGTextureAtlas* a) { a->insertQuads(nm, 1, 2); }, "ANMBC"},
        {"move one forward", "ABC", [](SGTextureAtlas* a) { a->insertQuadFromIndex(0, 2); }, "BCA"},
        {"move one back", "ABC", [](SGTextureAtlas* a) { a->insertQuadFromIndex(2, 0); }, "CAB"},
        {"move block back", "ABCDE", [](SGTextureAtlas* a) { a->moveQuadsFromIndex(3, 2, 1); }, "ADEBC"},
        {"move block forward", "ABCDE", [](SGTextureAtlas* a) { a->moveQuadsFromIndex(1, 2, 3); }, "ADEBC"},
        {"remove middle", "ABCDE", [](SGTextureAtlas* a) { a->removeQuadAtIndex(2); }, "ABDE"},
        {"remove last", "ABCDE", [](SGTextureAtlas* a) { a->removeQuadAtIndex(4); }, "ABCD"},
        {"remove block", "ABCDE", [](SGTextureAtlas* a) { a->removeQuadsAtIndex(1, 3); }, "AE"},
        {"remove block at end", "ABCDE", [](SGTextureAtlas* a) { a->removeQuadsAtIndex(3, 2); }, "ABC"},
        {"remove past the end ignored", "ABC", [](SGTextureAtlas* a) { a->removeQuadsAtIndex(2, 5); }, "ABC"},
        {"insert past capacity ignored", "ABCDEFGH", [&](SGTextureAtlas* a) { a->insertQuad(&n, 0); }, "ABCDEFGH"},
        {"update extends", "AB", [&](SGTextureAtlas* a) { a->updateQuad(&n, 5); }, std::string("AB\0\0\0N", 6).c_str()},
        {"shrink truncates", "ABCDE", [](SGTextureAtlas* a) { a->resizeCapacity(3); }, "ABC"},
        {"remove all", "ABC", [](SGTextureAtlas* a) { a->removeAllQuads(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGTextureAtlas* atlas = atlasOf(c.start, 8);
        c.op(atlas);
        // This case is checked by hand. The total becomes 6 with AB kept and N at index 5; the
        // slots in between are not compared.
        if (std::string(c.name) == "update extends") {
            EXPECT_EQ(atlas->getTotalQuads(), 6u);
            EXPECT_EQ(letters(atlas).substr(0, 2), "AB");
            EXPECT_EQ(letters(atlas)[5], 'N');
        } else {
            EXPECT_EQ(letters(atlas), c.expected);
        }
    }
    // Fill zeroes a block without touching the total.
    SGTextureAtlas* atlas = atlasOf("ABCD", 8);
    atlas->fillWithEmptyQuadsFromIndex(1, 2);
    EXPECT_EQ(letters(atlas), std::string("A\0\0D", 4));
    atlas->fillWithEmptyQuadsFromIndex(0xFFFFFFFFu, 2);  // wraps: nothing
    // Only the total is checked after the wrapping fill; the slots are not compared.
    EXPECT_EQ(atlas->getTotalQuads(), 4u);
}

// Capacity may reach kSGTextureAtlasMaxQuads but not exceed it. A refused resize leaves both the
// capacity and the quads as they were.
TEST_F(AtlasTest, CapacityIsBoundedByTheIndexRange) {
    SGTexture2D* texture = quadrantTexture(4);
    // Made with new so that initWithTexture's result can be checked directly; it is released by
    // hand.
    SGTextureAtlas* refused = new SGTextureAtlas();
    EXPECT_FALSE(refused->initWithTexture(texture, kSGTextureAtlasMaxQuads + 1));
    refused->release();
    SGTextureAtlas* atlas = atlasOf("ABC", 4);
    EXPECT_FALSE(atlas->resizeCapacity(kSGTextureAtlasMaxQuads + 1));
    EXPECT_EQ(atlas->getCapacity(), 4u);
    EXPECT_EQ(letters(atlas), "ABC");
    EXPECT_TRUE(atlas->resizeCapacity(kSGTextureAtlasMaxQuads));
    EXPECT_EQ(letters(atlas), "ABC");
    SGTextureAtlas* empty = SGTextureAtlas::createWithTexture(texture, 0);
    ASSERT_NE(empty, nullptr);
    // An atlas of capacity 0 issues no draw call.
    const unsigned int draws = sgDrawCallCount;
    empty->drawQuads();
    EXPECT_EQ(sgDrawCallCount, draws);
}

// Draws an atlas of coloured columns through the vertex-colour program; each path of the upload and layout.
class AtlasDrawTest : public AtlasTest, public ::testing::WithParamInterface<std::pair<bool, bool>> {
protected:
    void SetUp() override {
        AtlasTest::SetUp();
        // first picks the test names' "NoVAO" path and second the "SubData" path, so all four
        // upload and layout paths run the same test.
        sgGLSetExtensionsDisabled(GetParam().first, GetParam().second);
    }
    void TearDown() override {
        // Restores the default paths so later tests are not affected by this parameter.
        sgGLSetExtensionsDisabled(false, false);
        AtlasTest::TearDown();
    }
    void draw(SGTextureAtlas* atlas, unsigned int count) {
        clear();
        SGGLProgram* program = SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor);
        program->use();
        program->setUniformsForBuiltins();
        // ONE, ZERO writes the vertex colour times the white texture without blending it with the
        // cleared target.
        glStateBlendFunc(GL_ONE, GL_ZERO);
        atlas->drawNumberOfQuads(count, 0);
    }
};

TEST_P(AtlasDrawTest, ShrinkingAndRegrowingDrawsTheRightQuads) {
    SGTexture2D* white = makeTexture(2, 2, [](int, int) { return Pixel{255, 255, 255, 255}; });
    SGTextureAtlas* atlas = SGTextureAtlas::createWithTexture(white, 4);
    const Color4B colours[4] = {Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255), Color4B(0, 0, 255, 255),
                                Color4B(255, 255, 0, 255)};
    for (unsigned int i = 0; i < 4; ++i) {
        // Quad i covers x from 16 i to 16 i + 16: red from 0 to 15, green from 16 to 31, blue from
        // 32 to 47, and yellow from 48 to 63.
        const V3F_C4B_T2F_Quad q = tagged('A', float(i * 16), colours[i]);
        atlas->updateQuad(&q, i);
    }
    // Counting starts here, so the two identical draws below should add up to exactly one upload.
    sgTextureAtlasResetUploadCounts();
    draw(atlas, 4);
    EXPECT_TRUE(pixelNear(at(8, 64), kRed));
    EXPECT_TRUE(pixelNear(at(56, 64), kYellow));
    draw(atlas, 4);
    EXPECT_EQ(sgTextureAtlasUploadCounts().uploads, 1u) << "a second draw without changes uploads nothing";

    // A small draw, then a larger one without any change: the larger one still sees every stored quad.
    atlas->setDirty(true);
    draw(atlas, 1);
    draw(atlas, 4);
    EXPECT_TRUE(pixelNear(at(40, 64), kBlue));

    // Shrinking to 2 keeps red and green. The draw of 4 is clamped, so the blue column at x 40
    // stays clear.
    ASSERT_TRUE(atlas->resizeCapacity(2));
    draw(atlas, 4);  // clamped to the capacity
    EXPECT_TRUE(pixelNear(at(24, 64), kGreen));
    EXPECT_TRUE(pixelNear(at(40, 64), kClear));

    // After regrowing, slot 3 is rewritten in blue at x 48. Slot 2 is not written after the
    // shrink, so x 40 is expected to stay clear.
    ASSERT_TRUE(atlas->resizeCapacity(4));
    const V3F_C4B_T2F_Quad q = tagged('A', 48.f, colours[2]);
    atlas->updateQuad(&q, 3);
    draw(atlas, atlas->getTotalQuads());
    EXPECT_TRUE(pixelNear(at(8, 64), kRed));
    EXPECT_TRUE(pixelNear(at(56, 64), kBlue));
    EXPECT_TRUE(pixelNear(at(40, 64), kClear)) << "the regrown slot was zeroed";
}

INSTANTIATE_TEST_SUITE_P(Paths, AtlasDrawTest,
                         ::testing::Values(std::make_pair(false, false), std::make_pair(true, false),
                                           std::make_pair(false, true), std::make_pair(true, true)),
                         [](const auto& info) {
                             // The names are, for example, "VAOMapped" and "NoVAOSubData".
                             return std::string(info.param.first ? "NoVAO" : "VAO") +
                                    (info.param.second ? "SubData" : "Mapped");
                         });

// ---- batch ----

using BatchTest = SpriteGLTest;

// Checks the batch's invariants: descendants and quads contiguous, indices equal to positions, quads equal to
// the sprites' own, and the order a depth-first walk (negative z before the parent) gives.
void expectConsistent(SGSpriteBatchNode* batch) {
    SGArray* descendants = batch->getDescendants();
    SGTextureAtlas* atlas = batch->getTextureAtlas();
    // The atlas is expected to hold exactly one quad per descendant, with no gaps.
    ASSERT_EQ(descendants->count(), atlas->getTotalQuads());
    std::vector<SGSprite*> walk;
    std::function<void(SGNode*)> visit = [&](SGNode* node) {
        SGArray* children = node->getChildren();
        const unsigned int count = children != nullptr ? children->count() : 0;
        unsigned int i = 0;
        for (; i < count; ++i) {
            auto* child = static_cast<SGNode*>(children->objectAtIndex(i));
            // Stops at the first child with z of 0 or more, which assumes the children array is in
            // z order. Negative-z children therefore come before their parent.
            if (child->getZOrder() >= 0) break;
            visit(child);
        }
        // The batch itself has no quad, so only the sprites under it enter the walk.
        if (node != batch) walk.push_back(static_cast<SGSprite*>(node));
        for (; i < count; ++i) visit(static_cast<SGNode*>(children->objectAtIndex(i)));
    };
    visit(batch);
    ASSERT_EQ(walk.size(), descendants->count());
    V3F_C4B_T2F_Quad* quads = atlas->getQuads();
    for (unsigned int i = 0; i < descendants->count(); ++i) {
        auto* sprite = static_cast<SGSprite*>(descendants->objectAtIndex(i));
        EXPECT_EQ(sprite, walk[i]) << "position " << i;
        EXPECT_EQ(sprite->getAtlasIndex(), i);
        EXPECT_EQ(sprite->getBatchNode(), batch);
        // Byte-for-byte comparison with the sprite's own quad, so any stale vertex or colour left
        // in the atlas is caught.
        EXPECT_EQ(0, std::memcmp(&quads[i], &sprite->getQuad(), sizeof(V3F_C4B_T2F_Quad))) << "quad " << i;
    }
}

// The same tree, batched or not: a parent with children at negative z, a hidden one, a grandchild and a
// reorder after building.
SGNode* buildTree(SGTexture2D* texture, bool batched) {
    // Capacity 0 asks the batch for its default. The growth test below expects that default to
    // give 29.
    SGNode* root = batched ? static_cast<SGNode*>(SGSpriteBatchNode::createWithTexture(texture, 0)) : SGNode::create();
    auto sprite = [&](float x, float y, float scale) {
        SGSprite* s = SGSprite::createWithTexture(texture);
        s->setPosition(SGPoint(x, y));
        s->setScale(scale);
        return s;
    };
    SGSprite* a = sprite(40, 40, 2.f);
    SGSprite* b = sprite(88, 40, 1.f);
    root->addChildWithZOrder(a, 0);
    root->addChildWithZOrder(b, 1);
    SGSprite* under = sprite(16, 16, 1.f);  // partly under its parent
    SGSprite* over = sprite(0, 0, 1.f);
    SGSprite* hidden = sprite(8, 8, 1.f);
    a->addChildWithZOrder(under, -1);
    a->addChildWithZOrder(over, 2);
    // Counting every sprite gives eight: a, b, under, over, hidden, hidden's child, grand and b's
    // child. hidden and its child are not drawn, which leaves six.
    a->addChildWithZOrder(hidden, 3);
    hidden->addChild(sprite(0, 0, 1.f));  // hidden through its parent
    hidden->setVisible(false);
    SGSprite* grand = sprite(8, 8, 0.5f);
    over->addChild(grand);
    b->addChildWithZOrder(sprite(8, 24, 1.f), -2);
    // Reordering after the tree is built checks the batch's reorder path. Afterwards b comes
    // before a, and under a the order is over (-3), under (-1), hidden (3).
    root->reorderChild(b, -1);
    a->reorderChild(over, -3);
    return root;
}

TEST_F(BatchTest, BatchedTreeDrawsLikeSelfRenderedInOneCall) {
    SGTexture2D* texture = quadrantTexture(16);
    SGNode* plain = buildTree(texture, false);
    clear();
    sgDrawCallCount = 0;
    plain->visit();
    // A self-rendered sprite makes one draw call each, so six calls are expected.
    const unsigned int plainCalls = sgDrawCallCount;
    const std::vector<std::uint8_t> expected = frame();

    auto* batch = static_cast<SGSpriteBatchNode*>(buildTree(texture, true));
    clear();
    sgDrawCallCount = 0;
    batch->visit();
    // The batched tree is expected to draw in a single call, and every pixel is compared with the
    // self-rendered frame.
    EXPECT_EQ(sgDrawCallCount, 1u);
    EXPECT_EQ(plainCalls, 6u);  // eight sprites, two hidden
    const std::vector<std::uint8_t> actual = frame();
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < actual.size(); i += 4) {
        if (std::memcmp(&actual[i], &expected[i], 4) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0u);
    expectConsistent(batch);
    // Something was drawn at all.
    EXPECT_TRUE(pixelNear(at(40 - 8, 40 + 8), kRed));
}

TEST_F(BatchTest, HiddenSpriteKeepsItsSlotWithACollapsedQuad) {
    SGTexture2D* texture = quadrantTexture(16);
    SGSpriteBatchNode* batch = SGSpriteBatchNode::createWithTexture(texture, 0);
    SGSprite* parent = SGSprite::createWithTexture(texture);
    SGSprite* child = SGSprite::createWithTexture(texture);
    batch->addChild(parent);
    parent->addChild(child);
    // The first visit fills both quads before the parent is hidden.
    batch->visit();
    parent->setVisible(false);
    batch->visit();
    EXPECT_EQ(parent->getAtlasIndex(), 0u);
    const V3F_C4B_T2F_Quad* quads = batch->getTextureAtlas()->getQuads();
    // Hiding the parent collapses its quad and its child's. Both are expected at top-right (0, 0)
    // while keeping slots 0 and 1.
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_EQ(quads[i].tr.vertices.x, 0.f);
        EXPECT_EQ(quads[i].tr.vertices.y, 0.f);
    }
    // A colour change of an indexed sprite reaches the atlas at once.
    child->setColor(Color3B{0, 255, 0});
    EXPECT_EQ(batch->getTextureAtlas()->getQuads()[1].bl.colors, Color4B(0, 255, 0, 255));
}

TEST_F(BatchTest, GrowsByAThirdAndRefusesPastTheIndexRange) {
    SGTexture2D* texture = quadrantTexture(16);
    SGSpriteBatchNode* batch = SGSpriteBatchNode::createWithTexture(texture, 0);
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29u);
    for (int i = 0; i < 30; ++i) batch->addChild(SGSprite::createWithTexture(texture));
    // The thirtieth sprite does not fit in 29 slots. The new capacity of 40 is a third over the 30
    // quads then held.
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40u);

    SGSpriteBatchNode* full = SGSpriteBatchNode::createWithTexture(texture, kSGTextureAtlasMaxQuads);
    // With the capacity at the maximum and the total raised to it, no slot remains and growth
    // cannot go past the index range.
    full->getTextureAtlas()->increaseTotalQuadsWith(kSGTextureAtlasMaxQuads);
    SGSprite* sprite = SGSprite::createWithTexture(texture);
    full->addChild(sprite);
    EXPECT_EQ(sprite->getParent(), nullptr) << "the add is refused";
    EXPECT_EQ(sprite->getBatchNode(), nullptr);
    // Inserting at index 5 is expected to fail when the atlas cannot grow.
    EXPECT_FALSE(full->insertQuadFromSprite(sprite, 5)) << "a failed growth ends the loop";
    EXPECT_FALSE(full->increaseAtlasCapacity());
}

TEST_F(BatchTest, RefusesNodesThatAreNotSpritesOfItsTexture) {
    SGTexture2D* texture = quadrantTexture(16);
    SGSpriteBatchNode* batch = SGSpriteBatchNode::createWithTexture(texture, 0);
    SGNode* node = SGNode::create();
    // A plain node is refused, and so is a sprite made from another texture. Both stay without a
    // parent.
    batch->addChild(node);
    EXPECT_EQ(node->getParent(), nullptr);
    SGSprite* stranger = SGSprite::createWithTexture(quadrantTexture(8));
    batch->addChild(stranger);
    EXPECT_EQ(stranger->getParent(), nullptr);
    SGSprite* member = SGSprite::createWithTexture(texture);
    batch->addChild(member);
    // The same refusals apply beneath a member sprite. Only the member's one quad is counted.
    member->addChild(SGNode::create());
    member->addChild(stranger);
    EXPECT_EQ(member->getChildrenCount(), 0u);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1u);
}

TEST_F(BatchTest, SpritesOutlivingTheirBatchDrawOnTheirOwn) {
    SGTexture2D* texture = quadrantTexture(16);
    // Objects created between push and pop belong to that pool. At pop, the batch's only reference
    // goes away, while the parent survives because of the retain below.
    SGPoolManager::sharedPoolManager()->push();
    SGSpriteBatchNode* batch = SGSpriteBatchNode::createWithTexture(texture, 0);
    SGSprite* parent = SGSprite::createWithTexture(texture);
    SGSprite* child = SGSprite::createWithTexture(texture);
    batch->addChild(parent);
    parent->addChild(child);
    parent->retain();
    SGPoolManager::sharedPoolManager()->pop();  // the batch goes; the parent (and through it the child) stays
    EXPECT_EQ(parent->getParent(), nullptr);
    for (SGSprite* sprite : {parent, child}) {
        EXPECT_EQ(sprite->getBatchNode(), nullptr);
        EXPECT_EQ(sprite->getTextureAtlas(), nullptr);
    }
    // Each of these wrote into the freed atlas before.
    parent->setColor(Color3B{0, 255, 0});
    child->setOpacity(128);
    parent->addChild(SGSprite::createWithTexture(texture));
    parent->setPosition(SGPoint(40, 40));
    child->setVisible(false);
    clear();
    sgDrawCallCount = 0;
    parent->visit();
    // The child is hidden, so only the parent and the newly added child draw, one call each.
    EXPECT_EQ(sgDrawCallCount, 2u) << "the parent and its new child draw themselves";
    EXPECT_TRUE(pixelNear(at(40 + 4, 40 + 4), kGreen)) << "the green quadrant kept under a green tint";
    EXPECT_TRUE(pixelNear(at(40 - 4, 40 + 4), Pixel{0, 0, 0, 255})) << "the red one tinted away";
    parent->release();
}

TEST_F(BatchTest, RandomEditsKeepDescendantsAndQuadsInDrawingOrder) {
    SGTexture2D* texture = quadrantTexture(16);
    SGSpriteBatchNode* batch = SGSpriteBatchNode::createWithTexture(texture, 0);
    // A fixed seed makes each run repeat the same 400 edits.
    std::mt19937 random(20261214);
    std::vector<SGSprite*> members;  // retained here
    auto pick = [&]() { return members[std::uniform_int_distribution<std::size_t>(0, members.size() - 1)(random)]; };
    auto coin = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int step = 0; step < 400; ++step) {
        // op 0 adds under the batch, 1 adds under a random member, 2 removes, 3 reorders, and 4
        // toggles visibility. An empty list forces an add.
        const int op = members.empty() ? 0 : coin(5);
        if (op == 0 || op == 1) {
            SGSprite* s = SGSprite::createWithTexture(texture);
            s->setPosition(SGPoint(float(coin(128)), float(coin(128))));
            s->retain();
            if (op == 0 || members.empty()) {
                // New z orders fall in -3 to 3; the reorders below use -4 to 4.
                batch->addChildWithZOrder(s, coin(7) - 3);
            } else {
                pick()->addChildWithZOrder(s, coin(7) - 3);
            }
            members.push_back(s);
        } else if (op == 2) {
            SGSprite* s = pick();
            // Removing with cleanup takes the whole subtree out. The filter below notices the
            // descendants leaving through getBatchNode.
            if (SGNode* parent = s->getParent()) parent->removeChildWithCleanup(s, true);
        } else if (op == 3) {
            SGSprite* s = pick();
            if (SGNode* parent = s->getParent()) parent->reorderChild(s, coin(9) - 4);
        } else {
            pick()->setVisible(coin(2) == 0);
        }
        // Drop members that left the tree (their subtrees left with them).
        std::vector<SGSprite*> kept;
        for (SGSprite* s : members) {
            // A sprite that left the batch must have its atlas index reset. The release drops the
            // test's own retain.
            if (s->getBatchNode() == batch) {
                kept.push_back(s);
            } else {
                EXPECT_EQ(s->getAtlasIndex(), kSGSpriteIndexNotInitialized);
                s->release();
            }
        }
        members.swap(kept);
        // The quads are refreshed by visit before each check. Checks run every seventh step and on
        // the last step, and the loop stops at the first failure.
        if (step % 7 == 0 || step == 399) {
            batch->visit();
            expectConsistent(batch);
            if (HasFailure()) break;
        }
    }
    batch->removeAllChildrenWithCleanup(true);
    // Clearing the batch empties the atlas and resets the index of every sprite still held here.
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0u);
    for (SGSprite* s : members) {
        EXPECT_EQ(s->getAtlasIndex(), kSGSpriteIndexNotInitialized);
        s->release();
    }
}

}  // namespace
}  // namespace sg2d::test
