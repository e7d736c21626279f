// The model record: its origin triangle, the GL calls that draw it, and Wipe.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "OBJFunctions.h"
#include "recorder.h"
#include "test_support.h"

namespace {

void expectPoint(const std::vector<double>& args, const P& p, const std::string& where)
{
    ASSERT_EQ(args.size(), 3u) << where;
    EXPECT_EQ(args[0], p.x) << where;
    EXPECT_EQ(args[1], p.y) << where;
    EXPECT_EQ(args[2], p.z) << where;
}

// push, begin, then normal and vertex per corner, end, pop: nothing else.
std::vector<std::string> drawSequence(int corners)
{
    std::vector<std::string> names = {"glPushMatrix", "glBegin"};
    for (int i = 0; i < corners; ++i) {
        names.push_back("glNormal3f");
        names.push_back("glVertex3f");
    }
    names.push_back("glEnd");
    names.push_back("glPopMatrix");
    return names;
}

class ModelDraw : public ::testing::Test {
protected:
    void SetUp() override { recorder::clear(); }
};

}  // namespace

TEST_F(ModelDraw, ConstructorMakesOneOriginTriangle)
{
    OBJFile record;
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
    EXPECT_TRUE(recorder::calls().empty());
}

struct DrawCase {
    const char* name;
    const char* fixture;  // model file in the fixtures directory; missing files count too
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
    const int corners = 3 + 3 * c.triangles;
    ASSERT_EQ(static_cast<int>(faces.size()), corners);
    ASSERT_EQ(static_cast<int>(normals.size()), corners);

    record.DrawObject();
    EXPECT_EQ(recorder::names(), drawSequence(corners));
    std::vector<GLCall> begins = recorder::named("glBegin");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].args, std::vector<double>{GL_TRIANGLES});

    std::vector<GLCall> sentNormals = recorder::named("glNormal3f");
    std::vector<GLCall> sentVertices = recorder::named("glVertex3f");
    ASSERT_EQ(static_cast<int>(sentNormals.size()), corners);
    ASSERT_EQ(static_cast<int>(sentVertices.size()), corners);
    for (int i = 0; i < corners; ++i) {
        expectPoint(sentNormals[i].args, normals[i], "normal " + std::to_string(i));
        expectPoint(sentVertices[i].args, faces[i], "vertex " + std::to_string(i));
    }

    // Drawing changes nothing: a second draw sends the same calls.
    std::vector<GLCall> first = recorder::calls();
    recorder::clear();
    record.DrawObject();
    ASSERT_EQ(recorder::calls().size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(recorder::calls()[i].name, first[i].name) << i;
        EXPECT_EQ(recorder::calls()[i].args, first[i].args) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ModelDrawFile,
                         ::testing::Values(DrawCase{"MissingFile", "no_such_model.obj", 0},
                                           DrawCase{"OneTriangle", "worked_example.obj", 1},
                                           DrawCase{"TwoTriangles", "corner_forms.obj", 2}),
                         [](const ::testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

TEST_F(ModelDraw, WorkedExampleSendsItsPoints)
{
    OBJFile record;
    loadModel(record, fixture("worked_example.obj"));
    record.DrawObject();
    std::vector<GLCall> sentNormals = recorder::named("glNormal3f");
    std::vector<GLCall> sentVertices = recorder::named("glVertex3f");
    ASSERT_EQ(sentVertices.size(), 6u);
    ASSERT_EQ(sentNormals.size(), 6u);
    const P vertices[6] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const P normalsWanted[6] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        expectPoint(sentVertices[i].args, vertices[i], "vertex " + std::to_string(i));
        expectPoint(sentNormals[i].args, normalsWanted[i], "normal " + std::to_string(i));
    }
}

TEST_F(ModelDraw, CornersPastTheLastNormalSendNoNormal)
{
    OBJFile record;
    addtopointList(record.faces, 1, 2, 3);
    record.DrawObject();
    std::vector<std::string> want = drawSequence(3);
    want.insert(want.end() - 2, "glVertex3f");
    EXPECT_EQ(recorder::names(), want);
    std::vector<GLCall> sentVertices = recorder::named("glVertex3f");
    ASSERT_EQ(sentVertices.size(), 4u);
    expectPoint(sentVertices[3].args, {1, 2, 3}, "extra vertex");
}

TEST_F(ModelDraw, WipeChangesNothing)
{
    OBJFile record;
    loadModel(record, fixture("worked_example.obj"));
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
    EXPECT_TRUE(recorder::calls().empty());
}
