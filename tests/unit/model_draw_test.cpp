// The model record: its origin triangle, the GL calls that draw it, and Wipe.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "OBJFunctions.h"
#include "recorder.h"
#include "test_support.h"

namespace {

// The calls DrawObject makes: push, one triangles primitive with the normal (while there is one)
// then the vertex of each corner, pop.
std::vector<Call> drawing(const std::vector<P>& vertices, const std::vector<P>& normals)
{
    // The expected log opens with a push and a single GL_TRIANGLES begin, so every corner of the
    // model, the origin triangle included, falls inside that one primitive.
    std::vector<Call> out = {{"glPushMatrix"}, {"glBegin", {GL_TRIANGLES}}};
    for (size_t i = 0; i < vertices.size(); ++i) {
        // A normal precedes its vertex only while a normal of the same index exists. With four
        // vertices and three normals, the fourth corner gets a glVertex3f call alone.
        if (i < normals.size())
            out.push_back({"glNormal3f", {normals[i].x, normals[i].y, normals[i].z}});
        out.push_back({"glVertex3f", {vertices[i].x, vertices[i].y, vertices[i].z}});
    }
    append(out, {{"glEnd"}, {"glPopMatrix"}});
    return out;
}

class ModelDraw : public ::testing::Test {
protected:
    // The log is emptied before each test, so logged() holds only the calls made by that test's
    // own draws.
    void SetUp() override { recorder::clear(); }
};

}  // namespace

TEST_F(ModelDraw, ConstructorMakesOneOriginTriangle)
{
    OBJFile record;
    // Both lists must exist before points() walks them, so the test stops here rather than reading
    // through a null head.
    ASSERT_NE(record.faces, nullptr);
    ASSERT_NE(record.normals, nullptr);
    for (const pointListNode* list : {record.faces, record.normals}) {
        std::vector<P> got = points(list);
        ASSERT_EQ(got.size(), 3u);
        for (const P& p : got) {
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_EQ(p.y, 0.0f);
            EXPECT_EQ(p.z, 0.0f);
        }
    }
    // Building a record sends no GL calls; only DrawObject does.
    EXPECT_TRUE(recorder::calls().empty());
}

struct DrawCase {
    const char* name;
    const char* fixture;  // model file in the fixtures directory; missing files count too
    // This count is used to work out the corners expected in both lists, on top of the origin
    // triangle.
    int triangles;        // read from the file, besides the origin triangle
};

class ModelDrawFile : public ModelDraw, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(ModelDrawFile, OneTrianglesPrimitiveWithNormalThenVertexPerCorner)
{
    const DrawCase& c = GetParam();
    OBJFile record;
    loadModel(record, fixture(c.fixture));
    const std::vector<P> faces = points(record.faces);
    const std::vector<P> normals = points(record.normals);
    // For example, TwoTriangles gives 3 + 3·2 = 9 corners, and MissingFile gives 3: the origin
    // triangle alone, since the failed load appends nothing.
    const int corners = 3 + 3 * c.triangles;
    ASSERT_EQ(static_cast<int>(faces.size()), corners);
    ASSERT_EQ(static_cast<int>(normals.size()), corners);

    record.DrawObject();
    // The first draw's log is kept so the second draw, after clearing, can be compared against it
    // rather than against the expected list again.
    const std::vector<Call> first = logged();
    EXPECT_TRUE(sameCalls(first, drawing(faces, normals)));

    // Drawing changes nothing: a second draw sends the same calls.
    recorder::clear();
    record.DrawObject();
    EXPECT_TRUE(sameCalls(logged(), first));
}

INSTANTIATE_TEST_SUITE_P(Files, ModelDrawFile,
                         ::testing::Values(DrawCase{"MissingFile", "no_such_model.obj", 0},
                                           DrawCase{"OneTriangle", "worked_example.obj", 1},
                                           DrawCase{"TwoTriangles", "corner_forms.obj", 2}),
                         [](const ::testing::TestParamInfo<DrawCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(ModelDraw, WorkedExampleSendsItsPoints)
{
    OBJFile record;
    loadModel(record, fixture("worked_example.obj"));
    record.DrawObject();
    // The origin triangle's three zero points come first, then the three file vertices, each
    // paired with normal (0,0,1).
    EXPECT_TRUE(sameCalls(logged(), drawing({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                            {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}})));
}

TEST_F(ModelDraw, CornersPastTheLastNormalSendNoNormal)
{
    OBJFile record;
    // Only faces gets the extra point, so faces holds four points while normals keeps three.
    addtopointList(record.faces, 1, 2, 3);
    record.DrawObject();
    EXPECT_TRUE(sameCalls(logged(), drawing({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}},  // the origin triangle, then
                                            {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}})));          // its three normals only
}

TEST_F(ModelDraw, WipeChangesNothing)
{
    OBJFile record;
    loadModel(record, fixture("worked_example.obj"));
    // The head pointers are kept to show that Wipe neither replaces nor frees the lists.
    pointListNode* facesHead = record.faces;
    pointListNode* normalsHead = record.normals;
    const std::vector<P> facesBefore = points(record.faces);
    const std::vector<P> normalsBefore = points(record.normals);

    record.Wipe();

    EXPECT_EQ(record.faces, facesHead);
    EXPECT_EQ(record.normals, normalsHead);
    const std::vector<P> facesAfter = points(record.faces);
    const std::vector<P> normalsAfter = points(record.normals);
    ASSERT_EQ(facesAfter.size(), facesBefore.size());
    ASSERT_EQ(normalsAfter.size(), normalsBefore.size());
    for (size_t i = 0; i < facesBefore.size(); ++i) {
        EXPECT_EQ(facesAfter[i].x, facesBefore[i].x);
        EXPECT_EQ(facesAfter[i].y, facesBefore[i].y);
        EXPECT_EQ(facesAfter[i].z, facesBefore[i].z);
        EXPECT_EQ(normalsAfter[i].x, normalsBefore[i].x);
        EXPECT_EQ(normalsAfter[i].y, normalsBefore[i].y);
        EXPECT_EQ(normalsAfter[i].z, normalsBefore[i].z);
    }
    // Like the constructor, Wipe sends no GL calls.
    EXPECT_TRUE(recorder::calls().empty());
}

// --- One holder per list ---

static_assert(!std::is_copy_constructible_v<OBJFile> && !std::is_copy_assignable_v<OBJFile> &&
                  !std::is_move_constructible_v<OBJFile> && !std::is_move_assignable_v<OBJFile>,
              "each model is used in place: a copy would free the lists a second time");

TEST_F(ModelDraw, DestroyingALoadedRecordFreesBothListsOnce)
{
    // Holding the record in an optional lets reset() destroy it at a chosen moment, after its node
    // addresses are collected.
    std::optional<OBJFile> record(std::in_place);
    loadModel(*record, fixture("worked_example.obj"));
    std::vector<const void*> nodes = nodesOf(record->faces);
    const std::vector<const void*> normals = nodesOf(record->normals);
    nodes.insert(nodes.end(), normals.begin(), normals.end());
    // The loaded worked example adds three points to each list beyond the origin triangle, so more
    // than six nodes shows both lists were gathered.
    ASSERT_GT(nodes.size(), 6u);
    // The watch starts after the nodes are collected, so it counts only the frees made by the
    // destructor.
    FreeWatch watch;
    record.reset();
    EXPECT_TRUE(watch.freed(nodes));
    // An equal count means each node was freed once and nothing else was freed.
    EXPECT_EQ(watch.frees(), nodes.size());
}
