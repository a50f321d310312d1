// Draw lists: capacities, the opaque list's grouping by shader, the far-to-near alpha order and the
// material shader table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "render/mvDrawList.h"
#include "render/mvMaterialShaders.h"
#include "render/mvShader_OGL.h"
#include "render/mvVideoItem_OGL.h"

namespace {

// Fills the fixed-capacity draw lists with null or minimal items and reads back the order that
// groupByShader and sortByDepth leave; nothing is rendered. Opaque entries are grouped by shader
// and keep their queueing order within a group. Alpha entries are sorted by rising depth and read
// from the end, which gives far to near. The last test stands apart and checks which shader path a
// set of material flags selects.
template <typename List, typename Entry>
void expectHoldsExactlyCapacity(List& list, Entry entry) {
    for (int32_t i = 0; i < List::capacity; ++i) ASSERT_TRUE(list.append(entry));
    EXPECT_FALSE(list.append(entry));
    EXPECT_EQ(list.count(), List::capacity);
    list.clear();
    EXPECT_TRUE(list.append(entry));
}

// An opaque entry that names its shader.
class ShadedItem : public mvVideoItem_OGL {
public:
    // The list can ask an item for its shader through drawShader, so these items need no mesh or
    // material, only a shader that outlives them.
    explicit ShadedItem(const mvShader_OGL* shader) : mvVideoItem_OGL(nullptr, nullptr, false), shader(shader) {}
    void render() override {}
    const mvShader_OGL* drawShader() const override { return shader; }
    const mvShader_OGL* shader;
};

// Sorts the caller's list in place, then walks it backwards as drawing does: depths 4, 1, 9 become
// 1, 4, 9 and come out as 9, 4, 1.
std::vector<float> drawOrder(mvAlphaList& list) {
    sortByDepth(list);
    std::vector<float> keys;
    for (int32_t i = list.count() - 1; i >= 0; --i) keys.push_back(list[i].depth);
    return keys;
}

} // namespace

TEST(DrawList, CapacitiesAreEnforced) {
    mvOpaqueList opaque;
    mvAlphaList alpha;
    mvGlowList glow;
    EXPECT_EQ(mvOpaqueList::capacity, 8192);
    EXPECT_EQ(mvAlphaList::capacity, 2048);
    EXPECT_EQ(mvGlowList::capacity, 256);
    // Null items will do because append only stores them; nothing here groups or draws the list.
    expectHoldsExactlyCapacity(opaque, static_cast<mvVideoItem_OGL*>(nullptr));
    expectHoldsExactlyCapacity(alpha, mvAlphaEntry{1, nullptr});
    expectHoldsExactlyCapacity(glow, static_cast<mvVideoItem_OGL*>(nullptr));
}

TEST(DrawList, OpaqueEntriesGroupByShaderInQueueingOrder) {
    mvShader_OGL first(nullptr), second(nullptr);
    // Items a and c are queued below without naming a shader, so grouping has to get it from
    // drawShader. The last item has none at all.
    ShadedItem a(&second), b(&first), c(&second), d(&first), none(nullptr);
    mvOpaqueList list;
    list.append(&a);
    list.append(&b, &first); // the queueing item's word for its shader
    list.append(&c);
    list.append(&none);
    list.append(&d, &first);
    list.groupByShader();
    const std::vector<mvVideoItem_OGL*> grouped(list.begin(), list.end());
    auto before = [&](mvVideoItem_OGL* x, mvVideoItem_OGL* y) {
        return std::find(grouped.begin(), grouped.end(), x) < std::find(grouped.begin(), grouped.end(), y);
    };
    ASSERT_EQ(grouped.size(), 5u);
    // A distance of one in either direction means that no other entry stands between the two.
    EXPECT_EQ(std::abs(std::find(grouped.begin(), grouped.end(), &a) - std::find(grouped.begin(), grouped.end(), &c)), 1);
    EXPECT_EQ(std::abs(std::find(grouped.begin(), grouped.end(), &b) - std::find(grouped.begin(), grouped.end(), &d)), 1);
    EXPECT_TRUE(before(&a, &c) && before(&b, &d)); // queueing order within a group
    // Grouping a list that is already grouped must not change its order.
    list.groupByShader();
    EXPECT_EQ(std::vector<mvVideoItem_OGL*>(list.begin(), list.end()), grouped);
}

TEST(DrawList, OpaqueGroupsComeInShaderCreationOrderWhateverTheAddresses) {
    // Made higher in memory first, then lower: in both layouts the older shader's group leads.
    std::optional<mvShader_OGL> slots[2];
    for (const bool lowerFirst : {true, false}) {
        // Both slots are emptied first, so each round constructs its two shaders afresh, the older
        // one first.
        slots[0].reset();
        slots[1].reset();
        // Array elements lie at rising addresses, so the slot index decides which shader is lower
        // in memory, independently of which is made first.
        mvShader_OGL& older = slots[lowerFirst ? 0 : 1].emplace(nullptr);
        mvShader_OGL& newer = slots[lowerFirst ? 1 : 0].emplace(nullptr);
        ShadedItem a(&newer), b(&older), c(&newer), none(nullptr);
        mvOpaqueList list;
        for (mvVideoItem_OGL* item : {&a, &b, &c, &none}) list.append(item);
        list.groupByShader();
        // The entry without a shader leads, then comes the older shader's b, then a and c in
        // queueing order.
        EXPECT_EQ(std::vector<mvVideoItem_OGL*>(list.begin(), list.end()),
                  (std::vector<mvVideoItem_OGL*>{&none, &b, &a, &c}))
            << (lowerFirst ? "older shader lower in memory" : "older shader higher in memory");
    }
}

TEST(DrawList, TransparentEntriesDrawFarToNear) {
    mvAlphaList list;
    for (float key : {4.0f, 1.0f, 9.0f}) list.append({key, nullptr});
    EXPECT_EQ(drawOrder(list), (std::vector<float>{9, 4, 1}));
}

// Every ordered comparison with NaN is false, so a plain less-than on depth gives std::sort no
// valid ordering and may even send it out of bounds. Sorting NaN last in the list makes it first
// to be drawn.
TEST(DrawList, NanKeysSortAsFarthest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    mvAlphaList list;
    for (float key : {3.0f, nan, 1.0f, nan, 2.0f}) list.append({key, nullptr});
    const std::vector<float> order = drawOrder(list);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_TRUE(std::isnan(order[0]) && std::isnan(order[1]));
    EXPECT_EQ((std::vector<float>{order[2], order[3], order[4]}), (std::vector<float>{3, 2, 1}));

    // A full list with NaN keys scattered through it sorts within bounds and in order.
    mvAlphaList full;
    // Every third entry is NaN, 683 of the 2048. The others are scattered over 0 to 999, such as
    // 919 for i = 1 and 838 for i = 2, and the product stays within 32 bits.
    for (int32_t i = 0; i < mvAlphaList::capacity; ++i)
        full.append({i % 3 == 0 ? nan : float((i * 7919) % 1000), nullptr});
    sortByDepth(full);
    bool seenNan = false;
    // Compares neighbours: depths may not fall before the first NaN, and after it nothing but NaN
    // may follow.
    for (int32_t i = 1; i < full.count(); ++i) {
        seenNan = seenNan || std::isnan(full[i - 1].depth);
        if (seenNan) {
            EXPECT_TRUE(std::isnan(full[i].depth));
        } else if (!std::isnan(full[i].depth)) {
            EXPECT_LE(full[i - 1].depth, full[i].depth);
        }
    }
}

TEST(MaterialShaders, FlagsPickTheBuiltInShader) {
    struct Case {
        // In these cases 0x04 selects specular, 0x08 the normal map and 0x10 the specular map, so
        // 0x1C picks normal_specmap. In 0x18 the 0x10 has no effect without 0x04, which leaves
        // normal.
        uint32_t flags;
        // Adds the _skin ending. With no other flag set it still needs a shader of its own, so the
        // result is skin.shader and not null.
        bool skinnedOnCard;
        const char* path; // null: the default shader
    } cases[] = {
        {0x14, false, "shaders/specmap.shader"},
        {0x1C, false, "shaders/normal_specmap.shader"},
        {0x04, false, "shaders/spec.shader"},
        {0x0C, false, "shaders/normal_spec.shader"},
        {0x00, false, nullptr},
        {0x10, false, nullptr}, // a specular map counts only with specular
        {0x08, false, "shaders/normal.shader"},
        {0x14, true, "shaders/specmap_skin.shader"},
        {0x1C, true, "shaders/normal_specmap_skin.shader"},
        {0x0C, true, "shaders/normal_spec_skin.shader"},
        {0x00, true, "shaders/skin.shader"},
        {0x18, true, "shaders/normal_skin.shader"},
    };
    for (const Case& c : cases) {
        const char* path = materialShaderPath(c.flags, c.skinnedOnCard);
        if (!c.path) EXPECT_EQ(path, nullptr) << c.flags;
        else EXPECT_STREQ(path, c.path) << c.flags;
    }
}
