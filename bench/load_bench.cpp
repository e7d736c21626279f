// Model loading: the program's model reader against tinyobjloader, both reading one generated
// file of 100,000 triangles. Prints the usual benchmark table, then the two times and their ratio,
// and the ratio of loads made in turns, which holds still on a busy machine.
//
//   load_bench [benchmark flags]      for example --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>
#include <malloc.h>  // malloc_trim
#include <unistd.h>  // mkstemps, close, unlink

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

#include "OBJFunctions.h"
#include "height_field.h"

namespace {

constexpr double kRatioTarget = 0.8;  // ours / tinyobjloader
constexpr int kPairs = 41;            // pairs of loads for the ratio of loads made in turns

const char* const kOurs = "OurReader";
const char* const kTiny = "TinyObjLoader";

std::string modelPath;  // the generated file, removed at the end

// Swallows everything: the reader reports four lines per call, which would swamp the table
// and time the terminal rather than the reader.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

bool loadWithTiny(tinyobj::attrib_t& attrib, std::vector<tinyobj::shape_t>& shapes, std::string& err)
{
    std::vector<tinyobj::material_t> materials;
    std::string warn;
    return tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, modelPath.c_str());
}

// The two readers convert decimal text each their own way; they may differ in the last bit.
bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

// Loads the file once with each reader and checks that both saw the same triangles, so that the
// timings compare like with like.
bool readersAgree()
{
    NullBuffer null;
    std::streambuf* saved = std::cout.rdbuf(&null);
    OBJFile ours;
    std::vector<char> path(modelPath.begin(), modelPath.end());
    path.push_back('\0');
    ours.LoadInObjectFile(path.data());
    std::cout.rdbuf(saved);

    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::string err;
    if (!loadWithTiny(attrib, shapes, err) || shapes.size() != 1) {
        std::cerr << "tinyobjloader could not read " << modelPath << ": " << err << "\n";
        return false;
    }
    const std::vector<tinyobj::index_t>& indices = shapes[0].mesh.indices;
    if (lengthLL(ours.faces) != 3 + 3 * kHeightFieldTriangles ||
        lengthLL(ours.normals) != 3 + 3 * kHeightFieldTriangles || indices.size() != 3u * kHeightFieldTriangles) {
        std::cerr << "the readers disagree on the number of corners: " << lengthLL(ours.faces) - 3 << " and "
                  << indices.size() << "\n";
        return false;
    }
    // Skip the reader's own origin triangle, then compare corner by corner.
    const pointListNode* corner = ours.faces->next->next->next;
    const pointListNode* normal = ours.normals->next->next->next;
    for (const tinyobj::index_t& index : indices) {
        const float* v = &attrib.vertices[3 * static_cast<size_t>(index.vertex_index)];
        const float* n = &attrib.normals[3 * static_cast<size_t>(index.normal_index)];
        if (!near(corner->x, v[0]) || !near(corner->y, v[1]) || !near(corner->z, v[2]) || !near(normal->x, n[0]) ||
            !near(normal->y, n[1]) || !near(normal->z, n[2])) {
            std::cerr << "the readers disagree on a corner\n";
            return false;
        }
        corner = corner->next;
        normal = normal->next;
    }
    return true;
}

// Returns the heap's free memory to the system, untimed, before each load: the program reads its
// models at start-up, into a heap that no earlier model has left fragmented. Without it, each
// timed load would also pay for merging the nodes that the previous one freed, a cost that the
// program, which frees its models only at the end, never meets.
void startFromTrimmedHeap()
{
    malloc_trim(0);
}

// Construction, loading and destruction of one model record, as the program does for each model.
// cout must swallow the reader's lines. Returns whether the model was read.
bool loadOurs(char* path)
{
    OBJFile model;
    model.LoadInObjectFile(path);
    benchmark::DoNotOptimize(model.faces);
    return model.faces->next->next->next != nullptr;  // more than the origin triangle that every model starts with
}

bool loadTiny(std::string& err)
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    const bool loaded = loadWithTiny(attrib, shapes, err);
    benchmark::DoNotOptimize(shapes.data());
    return loaded;
}

void OurReader(benchmark::State& state)
{
    std::vector<char> path(modelPath.begin(), modelPath.end());
    path.push_back('\0');
    NullBuffer null;
    std::streambuf* saved = std::cout.rdbuf(&null);
    for (auto _ : state) {
        state.PauseTiming();
        startFromTrimmedHeap();
        state.ResumeTiming();
        loadOurs(path.data());
    }
    std::cout.rdbuf(saved);
    state.SetItemsProcessed(state.iterations() * kHeightFieldTriangles);
}

void TinyObjLoader(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        startFromTrimmedHeap();
        state.ResumeTiming();
        std::string err;
        if (!loadTiny(err)) {
            state.SkipWithError(err.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kHeightFieldTriangles);
}

// Milliseconds that one call of load takes; 0 when the load fails.
template <typename Load> double timeOnce(Load load)
{
    startFromTrimmedHeap();
    const auto start = std::chrono::steady_clock::now();
    if (!load())
        return 0;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The ratio ours / tinyobjloader of loads made in turns: the median of the ratios of pairs of
// loads made back to back, in the other order every other pair. On a shared machine whose load
// changes from one second to the next, the table's two medians come from different moments and
// their ratio wanders; the two loads of a pair share theirs. 0 when a load fails.
double pairedRatio(int pairs)
{
    std::vector<char> path(modelPath.begin(), modelPath.end());
    path.push_back('\0');
    NullBuffer null;
    std::streambuf* saved = std::cout.rdbuf(&null);
    const auto ours = [&path] { return loadOurs(path.data()); };
    const auto tiny = [] {
        std::string err;
        return loadTiny(err);
    };
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        const bool oursFirst = pair % 2 == 0;
        const double first = oursFirst ? timeOnce(ours) : timeOnce(tiny);
        const double second = oursFirst ? timeOnce(tiny) : timeOnce(ours);
        if (first == 0 || second == 0)
            break;
        ratios.push_back(oursFirst ? first / second : second / first);
    }
    std::cout.rdbuf(saved);
    if (ratios.size() != static_cast<size_t>(pairs))
        return 0;
    std::nth_element(ratios.begin(), ratios.begin() + pairs / 2, ratios.end());
    return ratios[static_cast<size_t>(pairs / 2)];
}

// The console table as usual, and besides it each benchmark's time per load in milliseconds:
// the median when repetitions give one, else the plain run.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> milliseconds;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string& name = run.run_name.function_name;
            if (median || (run.run_type == Run::RT_Iteration && medians_.count(name) == 0))
                milliseconds[name] = run.GetAdjustedRealTime();
            if (median)
                medians_[name] = true;
        }
        ConsoleReporter::ReportRuns(reports);
    }

private:
    std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv)
{
    char pathTemplate[] = "/tmp/pallwick-load-bench-XXXXXX.obj";
    const int descriptor = mkstemps(pathTemplate, 4);
    if (descriptor < 0) {
        std::perror("mkstemps");
        return 1;
    }
    close(descriptor);
    modelPath = pathTemplate;
    const long size = writeHeightField(modelPath);
    if (size < 0 || !readersAgree()) {
        unlink(modelPath.c_str());
        return 1;
    }

    benchmark::RegisterBenchmark(kOurs, OurReader)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(kTiny, TinyObjLoader)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        unlink(modelPath.c_str());
        return 1;
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    const bool bothRan = collector.milliseconds.count(kOurs) != 0 && collector.milliseconds.count(kTiny) != 0;
    const double inTurns = bothRan ? pairedRatio(kPairs) : 0;
    unlink(modelPath.c_str());

    std::printf("\nModel loading: %d triangles over %d v and %d vn records, %ld bytes\n", kHeightFieldTriangles,
                kHeightFieldVertices, kHeightFieldVertices, size);
    if (!bothRan) {
        std::printf("  (both benchmarks must run to give the ratio)\n");
        return 0;
    }
    const double ours = collector.milliseconds[kOurs];
    const double tiny = collector.milliseconds[kTiny];
    std::printf("  %-34s %9.2f ms per load\n", "pallwick reader (OBJFile + load)", ours);
    std::printf("  %-34s %9.2f ms per load\n", "tinyobjloader (LoadObj)", tiny);
    std::printf("  %-34s %9.2f   (target: at most %.1f)\n", "ratio ours / tinyobjloader", ours / tiny, kRatioTarget);
    if (inTurns == 0) {
        std::printf("  (a load made in turns failed)\n");
        return 1;
    }
    std::printf("  %-34s %9.2f   (median of %d pairs of loads made in turns)\n", "ratio, loads in turns", inTurns,
                kPairs);
    return 0;
}
