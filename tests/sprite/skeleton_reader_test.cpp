// Skeleton files and atlas texts are outside input: fields left out take
// the format's defaults, unknown ones are ignored, and a file whose
// references or weights do not hold is refused with a reason, never read
// half-way. Atlas texts in both layouts give the same regions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sprite/skeleton/SkeletonJson.h"

namespace {

// One 64 x 32 page with a single region. "head" is thus the only path a region or mesh in these
// files can name.
constexpr const char* kAtlas = "page.png\nsize: 64, 32\nhead\nbounds: 2, 4, 10, 12\n";

// The members are initialised in the order they are declared, so atlas must stay above json, which
// is created from it.
struct Reader {
    spAtlas* atlas = spAtlas_create(kAtlas, int(std::strlen(kAtlas)), "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    spSkeletonData* data = nullptr;
    spSkeletonData* Read(const std::string& text)
    {
        // Drops the previous result first, so pointers taken from r.data are dead after the next
        // Read. A refused read stores null, which keeps the old data from being released a second
        // time.
        spSkeletonData_dispose(data);
        data = spSkeletonJson_readSkeletonDataWithLength(json, text.data(), int(text.size()));
        return data;
    }
    ~Reader()
    {
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
    }
};

// A good file with one part swapped for each case.
std::string File(const std::string& bones, const std::string& slots, const std::string& skin,
                 const std::string& animations = "{}")
{
    // The bones text is pasted in unclosed by anything but the next key, so a case can append a
    // whole top-level section to it, as the constraint cases do with "ik", "transform" and "path".
    // Event "e" is defined in every file built here.
    return "{\"skeleton\":{\"spine\":\"4.1.17\"},\"bones\":" + bones + ",\"slots\":" + slots +
           ",\"skins\":[{\"name\":\"default\",\"attachments\":" + skin + "}],\"events\":{\"e\":{}},\"animations\":" +
           animations + "}";
}

// Weighted vertices name bones by index: root is 0 and a is 1.
const std::string kBones = R"([{"name":"root"},{"name":"a","parent":"root"}])";
const std::string kSlots = R"([{"name":"s","bone":"a","attachment":"head"}])";
// Six uv numbers make three vertices, and the longer vertices list marks the mesh as weighted:
// each vertex is a count followed by bone, x, y and weight per influence. So 1,0,1,2,1 is one
// influence of bone 0 at (1, 2) with weight 1, and the last vertex splits evenly between bones 1
// and 0.
const std::string kSkin = R"({"s":{"head":{"width":10,"height":12},
    "m":{"type":"mesh","path":"head","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[1,0,1,2,1,1,1,4,5,1,2,1,0,0,0.5,0,1,1,0.5]}}})";

TEST(SkeletonReader, DefaultsFillWhatIsLeftOutAndUnknownFieldsAreIgnored)
{
    Reader r;
    // The unknown field holds a nested object and an array, so the reader has to pass over a whole
    // subtree and not just a plain value.
    ASSERT_NE(r.Read(File(R"([{"name":"root","mystery":{"x":[1]}}])", R"([{"name":"s","bone":"root"}])", "{}")),
              nullptr)
        << r.json->error;
    const spBoneData* b = r.data->bones[0];
    EXPECT_EQ(b->scaleX, 1.0f);
    EXPECT_EQ(b->scaleY, 1.0f);
    EXPECT_EQ(b->x + b->y + b->rotation + b->shearX + b->shearY + b->length, 0.0f);
    EXPECT_EQ(b->transformMode, SP_TRANSFORMMODE_NORMAL);
    const spSlotData* s = r.data->slots[0];
    // A colour left out is opaque white: four channels of 1.
    EXPECT_EQ(s->color.r + s->color.g + s->color.b + s->color.a, 4.0f);
    EXPECT_FALSE(s->hasAttachmentName);
    EXPECT_EQ(s->blendMode, SP_BLEND_MODE_NORMAL);
    // The good file of the refusal table reads, weighted mesh included.
    ASSERT_NE(r.Read(File(kBones, kSlots, kSkin)), nullptr) << r.json->error;
    // The cast gives null both for a missing attachment and for one of another type, so the assert
    // below covers the two at once.
    auto* mesh = dynamic_cast<spMeshAttachment*>(spSkin_getAttachment(r.data->defaultSkin, 0, "m"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->bones.size(), 7u);  // three vertices: 1, 1 and 2 influences, each after its count
}

TEST(SkeletonReader, BrokenReferencesAndWeightsAreRefusedWithAReason)
{
    // Each text breaks one rule. Some of the numbers: bone 9 is named where only 0 and 1 exist;
    // triangle corner 3 where the vertices are 0 to 2; a three-vertex box needs six plain numbers,
    // so its four are read as weighted. The mesh of kSkin has 1 + 1 + 2 influences and so 8 deform
    // values, which an offset of 7 with two values overruns by one.
    const struct {
        // The reason is looked for as a part of the error, so the message may say more around it.
        std::string text, reason;
    } kCases[] = {
        {"{\"bones\":[", "Invalid skeleton JSON"},
        {"[1, 2]", "not a JSON object"},
        {File(R"([{"name":"a","parent":"nobody"}])", "[]", "{}"), "Parent bone not found: nobody"},
        {File(R"([{"parent":"a"}])", "[]", "{}"), "Bone name missing"},
        {File(kBones, R"([{"name":"s","bone":"ghost"}])", "{}"), "Slot bone not found: ghost"},
        {File(kBones, kSlots, R"({"ghost":{}})"), "Skin slot not found: ghost"},
        {File(kBones, kSlots, R"({"s":{"x":{"path":"missing","width":1,"height":1}}})"), "Region not found: missing"},
        {File(kBones, kSlots, R"({"s":{"x":{"type":"sprocket"}}})"), "Unknown attachment type"},
        {File(kBones, kSlots,
              R"({"s":{"m":{"type":"mesh","path":"head","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[1,0,1,2,0.7,1,1,4,5,1,1,0,0,0,1]}}})"),
         "weights do not sum"},
        {File(kBones, kSlots,
              R"({"s":{"m":{"type":"mesh","path":"head","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[1,9,1,2,1,1,1,4,5,1,1,0,0,0,1]}}})"),
         "bone that does not exist"},
        {File(kBones, kSlots,
              R"({"s":{"m":{"type":"mesh","path":"head","uvs":[0,0,1,0,0,1],"triangles":[0,1,3],"vertices":[0,0,1,0,0,1]}}})"),
         "vertex that does not exist"},
        {File(kBones, kSlots, R"({"s":{"b":{"type":"boundingbox","vertexCount":3,"vertices":[0,0,1,1]}}})"),
         "Weighted vertex"},
        {File(kBones, kSlots, "{}", R"({"x":{"bones":{"ghost":{"rotate":[{}]}}}})"), "Bone not found: ghost"},
        {File(kBones, kSlots, "{}", R"({"x":{"slots":{"ghost":{"alpha":[{}]}}}})"), "Slot not found: ghost"},
        {File(kBones, kSlots, "{}", R"({"x":{"events":[{"name":"nope"}]}})"), "Event not found: nope"},
        {File(kBones, kSlots, "{}", R"({"x":{"drawOrder":[{"offsets":[{"slot":"s","offset":5}]}]}})"),
         "Draw order key"},
        {File(kBones, kSlots, kSkin,
              R"({"x":{"attachments":{"default":{"s":{"m":{"deform":[{"offset":7,"vertices":[1,2]}]}}}}}})"),
         "Deform key does not fit"},
        {File(kBones, kSlots, "{}", R"({"x":{"bones":{"a":{"rotate":[{"time":1},{"time":0.5}]}}}})"),
         "out of time order"},
        // Constraints name bones, a slot and each other; the IK solver
        // takes one bone, or a bone and its child.
        {File(kBones + R"(,"ik":[{"name":"k","bones":["ghost"],"target":"a"}])", kSlots, "{}"),
         "Constraint bone not found: k ghost"},
        {File(kBones + R"(,"ik":[{"name":"k","bones":["a"],"target":"ghost"}])", kSlots, "{}"),
         "Constraint target bone not found: k ghost"},
        {File(kBones + R"(,"ik":[{"name":"k","bones":["root","a","a"],"target":"a"}])", kSlots, "{}"),
         "more than two bones: k"},
        {File(kBones + R"(,"ik":[{"name":"k","bones":["a","root"],"target":"a"}])", kSlots, "{}"),
         "second bone is not the first one's child: k"},
        {File(kBones + R"(,"ik":[{"name":"k","bones":["a"],"target":"a"},{"name":"k","bones":["a"],"target":"a"}])",
              kSlots, "{}"),
         "Constraint defined twice: k"},
        {File(kBones + R"(,"transform":[{"name":"t","bones":["a"],"target":"ghost"}])", kSlots, "{}"),
         "Constraint target bone not found: t ghost"},
        {File(kBones + R"(,"path":[{"name":"p","bones":["a"],"target":"ghost"}])", kSlots, "{}"),
         "Path constraint target slot not found: p ghost"},
        {File(kBones, kSlots, "{}", R"({"x":{"ik":{"ghost":[{}]}}})"), "Constraint not found: ghost"},
        {File(kBones, kSlots, "{}", R"({"x":{"path":{"ghost":{"position":[{}]}}}})"), "Constraint not found: ghost"},
    };
    // One reader takes every case in turn, so a refusal must also leave it fit for the next file,
    // with the error replaced each time.
    Reader r;
    for (const auto& c : kCases) {
        EXPECT_EQ(r.Read(c.text), nullptr) << c.text;
        EXPECT_NE(r.json->error.find(c.reason), std::string::npos) << c.text << "\n  error: " << r.json->error;
    }
    // A few hundred bytes of keys may not expand into gigabytes of shapes:
    // a mesh of 60000 vertices with 600 deform keys is refused.
    std::string uvs, keys;
    // 120000 zeros are 60000 pairs. The same text serves as uvs and as vertices; the equal lengths
    // make the mesh unweighted.
    for (int i = 0; i < 120000; ++i) uvs += i ? ",0" : "0";
    // A key takes two characters here but stands for a full set of offsets: 600 keys of 120000
    // floats would be 72 million floats, or 288 MB.
    for (int i = 0; i < 600; ++i) keys += i ? ",{}" : "{}";
    // The deform keys sit in a "deform" group of their own, while the table's case nests them
    // under "attachments", so both placings are read.
    const std::string big = File(kBones, kSlots,
                                 R"({"s":{"big":{"type":"mesh","path":"head","uvs":[)" + uvs + R"(],"triangles":[],"vertices":[)" +
                                     uvs + "]}}}",
                                 R"({"x":{"deform":{"default":{"s":{"big":[)" + keys + "]}}}}}");
    EXPECT_EQ(r.Read(big), nullptr);
    EXPECT_NE(r.json->error.find("expand past"), std::string::npos) << r.json->error;
    // The same mesh with a few keys reads.
    const std::string fine = File(kBones, kSlots,
                                  R"({"s":{"big":{"type":"mesh","path":"head","uvs":[)" + uvs + R"(],"triangles":[],"vertices":[)" +
                                      uvs + "]}}}",
                                  R"({"x":{"deform":{"default":{"s":{"big":[{},{"time":1}]}}}}})");
    // Two keys come to only 240000 floats. This shows that the refusal above is due to the product
    // and not to the size of the mesh.
    EXPECT_NE(r.Read(fine), nullptr) << r.json->error;
    // Nor may constraints: each may pose every bone again, so 3000 of them
    // over 3000 bones are refused; 50 over the same bones read.
    std::string bones = "[{\"name\":\"b0\"}";
    // One long chain, each bone the child of the one before, so moving b1 moves the 2998 bones
    // below it. The array is left open here, and withIk closes it.
    for (int i = 1; i < 3000; ++i)
        bones += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string(i - 1) + "\"}";
    // Leaves out slots, skins and animations altogether, so the accepted file also shows that
    // those sections are optional.
    auto withIk = [&](int count) {
        std::string ik;
        // The names are numbered because a constraint name used twice is refused for that reason
        // instead, which would hide the limit tested here.
        for (int i = 0; i < count; ++i)
            ik += std::string(i ? "," : "") + "{\"name\":\"k" + std::to_string(i) + "\",\"bones\":[\"b1\"],\"target\":\"b0\"}";
        return "{\"skeleton\":{\"spine\":\"4.1.17\"},\"bones\":" + bones + "],\"ik\":[" + ik + "]}";
    };
    // At up to 3000 bones per constraint this is 9 million bone poses for each pose of the
    // skeleton, against 150000 for the 50 constraints that must still read.
    EXPECT_EQ(r.Read(withIk(3000)), nullptr);
    EXPECT_NE(r.json->error.find("Constraints pose the bones again"), std::string::npos) << r.json->error;
    EXPECT_NE(r.Read(withIk(50)), nullptr) << r.json->error;
}

// Runs one set of checks over two texts describing the same page, so whatever differs between the
// layouts has to be levelled out by the reader.
TEST(SkeletonAtlas, BothLayoutsGiveTheSameRegions)
{
    // Here bounds packs x, y, width and height, and offsets packs the two offsets and the original
    // size. The arm has no offsets line at all.
    const char* kNew = "page.png\n\tsize: 200, 100\n\tfilter: Linear, Linear\n\tpma: true\n"
                       "head\n\tbounds: 10, 20, 30, 40\n\toffsets: 1, 2, 33, 44\n\trotate: 90\n"
                       "arm\n\tbounds: 50, 60, 7, 8\n";
    // The same values spread over xy, size, orig and offset, with a blank line before the page and
    // a turn written as true instead of 90.
    const char* kOld = "\npage.png\nsize: 200,100\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                       "head\n  rotate: true\n  xy: 10, 20\n  size: 30, 40\n  orig: 33, 44\n  offset: 1, 2\n  index: -1\n"
                       "arm\n  rotate: false\n  xy: 50, 60\n  size: 7, 8\n  orig: 7, 8\n  offset: 0, 0\n  index: -1\n";
    for (const char* text : {kNew, kOld}) {
        spAtlas* atlas = spAtlas_create(text, int(std::strlen(text)), "dir/", nullptr);
        ASSERT_NE(atlas, nullptr);
        ASSERT_EQ(atlas->pages.size(), 1u);
        // The directory passed in is not put in front of the page's name.
        EXPECT_EQ(atlas->pages[0]->name, "page.png");
        const spAtlasRegion* head = spAtlas_findRegion(atlas, "head");
        const spAtlasRegion* arm = spAtlas_findRegion(atlas, "arm");
        ASSERT_TRUE(head && arm);
        EXPECT_EQ(head->degrees, 90);
        EXPECT_EQ(head->originalWidth, 33);
        EXPECT_EQ(head->offsetY, 2);
        // Turned regions take height x width on the page.
        EXPECT_FLOAT_EQ(head->u2, (10 + 40) / 200.0f);
        // Gives 0.5. Without swapping the sides it would be (20 + 40) / 100 = 0.6, so a reader
        // that ignored the turn fails here.
        EXPECT_FLOAT_EQ(head->v2, (20 + 30) / 100.0f);
        EXPECT_FLOAT_EQ(arm->u, 50 / 200.0f);
        EXPECT_FLOAT_EQ(arm->v2, (60 + 8) / 100.0f);
        // In the first layout this comes from the width in bounds, as an arm without offsets
        // counts as untrimmed.
        EXPECT_EQ(arm->originalWidth, 7);
        spAtlas_dispose(atlas);
    }
    // An empty text gives null and not an atlas without pages, so there is nothing to dispose.
    EXPECT_EQ(spAtlas_create("", 0, "", nullptr), nullptr);
}

}  // namespace
