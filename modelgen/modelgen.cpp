// modelgen: builds the scene models that pallwick loads at start-up.
//
//   modelgen OUTDIR          write every model into OUTDIR
//   modelgen --check DIR     read the models back from DIR and validate them
//
// The models are written as plain triangle meshes: "v x y z", "vn x y z" and
// "f a//n b//n c//n" records, one optional comment line on top.  Everything is
// computed from fixed numbers and a private random generator, and printed with
// fixed precision, so the output is identical on every run.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

double deg(double d)
{
    return d * kPi / 180.0;
}

// ---------------------------------------------------------------------------
// Small vector / matrix helpers

struct Vec3 {
    double x = 0, y = 0, z = 0;
    Vec3() = default;
    Vec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vec3 a)
{
    return std::sqrt(dot(a, a));
}
Vec3 normalize(Vec3 a)
{
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : Vec3(0, 1, 0);
}

// Row-major 3x3 matrix.
struct Mat3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

Vec3 operator*(const Mat3& a, Vec3 v)
{
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z, a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

Mat3 fromColumns(Vec3 c0, Vec3 c1, Vec3 c2)
{
    Mat3 r;
    r.m[0][0] = c0.x;
    r.m[0][1] = c1.x;
    r.m[0][2] = c2.x;
    r.m[1][0] = c0.y;
    r.m[1][1] = c1.y;
    r.m[1][2] = c2.y;
    r.m[2][0] = c0.z;
    r.m[2][1] = c1.z;
    r.m[2][2] = c2.z;
    return r;
}

Mat3 scaleMat(double sx, double sy, double sz)
{
    Mat3 r;
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

// Rotations follow the right-hand rule, like glRotate.
Mat3 rotY(double a)
{
    Mat3 r;
    double c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][2] = s;
    r.m[2][0] = -s;
    r.m[2][2] = c;
    return r;
}
Mat3 rotZ(double a)
{
    Mat3 r;
    double c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][1] = -s;
    r.m[1][0] = s;
    r.m[1][1] = c;
    return r;
}

double det(const Mat3& a)
{
    return a.m[0][0] * (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) -
           a.m[0][1] * (a.m[1][0] * a.m[2][2] - a.m[1][2] * a.m[2][0]) +
           a.m[0][2] * (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]);
}

// Cofactor matrix: proportional to the inverse transpose, which is what
// normals need under a non-uniform scale.
Mat3 cofactor(const Mat3& a)
{
    Mat3 c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            c.m[i][j] = a.m[i1][j1] * a.m[i2][j2] - a.m[i1][j2] * a.m[i2][j1];
        }
    return c;
}

// A right-handed frame whose second axis is `dir`; used to stand shapes that
// are built along +Y onto an arbitrary axis.
Mat3 frameAlongY(Vec3 dir)
{
    Vec3 y = normalize(dir);
    Vec3 helper = std::fabs(y.y) < 0.9 ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    Vec3 x = normalize(cross(y, helper));
    Vec3 z = cross(x, y);
    return fromColumns(x, y, z);
}

// Deterministic random numbers (splitmix64), independent of the C++ library.
struct Rng {
    std::uint64_t state;
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
};

double smoothstep(double e0, double e1, double x)
{
    double t = std::min(1.0, std::max(0.0, (x - e0) / (e1 - e0)));
    return t * t * (3 - 2 * t);
}

// ---------------------------------------------------------------------------
// Geometry under construction: a bag of triangles with per-corner normals.

struct Tri {
    Vec3 p[3];
    Vec3 n[3];
};

struct Part {
    std::vector<Tri> tris;

    // Adds a triangle; the corner order is chosen so that the triangle is
    // counter-clockwise when seen from the side its normals point to.
    void add(Vec3 a, Vec3 b, Vec3 c, Vec3 na, Vec3 nb, Vec3 nc)
    {
        Vec3 g = cross(b - a, c - a);
        if (length(g) < 1e-12)
            return;  // collapsed (pole of a lathe, etc.)
        Tri t;
        if (dot(g, na + nb + nc) >= 0) {
            t.p[0] = a;
            t.p[1] = b;
            t.p[2] = c;
            t.n[0] = na;
            t.n[1] = nb;
            t.n[2] = nc;
        } else {
            t.p[0] = a;
            t.p[1] = c;
            t.p[2] = b;
            t.n[0] = na;
            t.n[1] = nc;
            t.n[2] = nb;
        }
        tris.push_back(t);
    }
    void add(Vec3 a, Vec3 b, Vec3 c, Vec3 n) { add(a, b, c, n, n, n); }
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n)
    {
        add(a, b, c, n);
        add(a, c, d, n);
    }
    void append(const Part& o) { tris.insert(tris.end(), o.tris.begin(), o.tris.end()); }
};

Part transformed(const Part& in, const Mat3& m, Vec3 t)
{
    if (det(m) <= 0) {
        std::fprintf(stderr, "modelgen: mirroring transform\n");
        std::exit(1);
    }
    Mat3 nm = cofactor(m);
    Part out;
    out.tris.reserve(in.tris.size());
    for (const Tri& tr : in.tris) {
        Tri o;
        for (int i = 0; i < 3; ++i) {
            o.p[i] = m * tr.p[i] + t;
            o.n[i] = normalize(nm * tr.n[i]);
        }
        out.tris.push_back(o);
    }
    return out;
}

Part translated(const Part& in, Vec3 t)
{
    return transformed(in, Mat3(), t);
}

// ---------------------------------------------------------------------------
// Primitives

// Axis-aligned box with flat faces.  `skip` may hold any of "xXyYzZ" for faces
// that are never seen (lower case = minimum side, upper case = maximum side).
Part box(Vec3 lo, Vec3 hi, const std::string& skip = "")
{
    Part p;
    auto want = [&](char c) { return skip.find(c) == std::string::npos; };
    if (want('x'))
        p.quad({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {-1, 0, 0});
    if (want('X'))
        p.quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {1, 0, 0});
    if (want('y'))
        p.quad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {0, -1, 0});
    if (want('Y'))
        p.quad({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {0, 1, 0});
    if (want('z'))
        p.quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {0, 0, -1});
    if (want('Z'))
        p.quad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 0, 1});
    return p;
}

// One point of a lathe profile in the (radius, height) half plane.  The
// profile is walked so that the outside of the solid is on its right-hand
// side, e.g. bottom centre -> bottom rim -> up the wall -> top centre.
struct ProfPt {
    double r, y;
    bool crease = false;     // sharp edge here: neighbouring segments keep their own normals
    bool hasNormal = false;  // explicit normal (nr, ny), e.g. for spheres
    double nr = 0, ny = 0;
};

ProfPt pp(double r, double y)
{
    return ProfPt{r, y};
}
ProfPt ppc(double r, double y)
{
    ProfPt p{r, y};
    p.crease = true;
    return p;
}
ProfPt ppn(double r, double y, double nr, double ny)
{
    ProfPt p{r, y};
    p.hasNormal = true;
    p.nr = nr;
    p.ny = ny;
    return p;
}

// Surface of revolution about +Y.
Part lathe(const std::vector<ProfPt>& prof, int segments, double phase = 0)
{
    Part part;
    const size_t n = prof.size();
    if (n < 2)
        return part;
    // Normal of each profile segment, in (r, y).
    std::vector<double> sr(n - 1), sy(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
        double dr = prof[k + 1].r - prof[k].r, dy = prof[k + 1].y - prof[k].y;
        double l = std::sqrt(dr * dr + dy * dy);
        sr[k] = l > 0 ? dy / l : 0;
        sy[k] = l > 0 ? -dr / l : 1;
    }
    auto pointNormal = [&](size_t pt, size_t seg, double& nr, double& ny) {
        const ProfPt& p = prof[pt];
        if (p.hasNormal) {
            nr = p.nr;
            ny = p.ny;
        } else if (p.crease || pt == 0 || pt == n - 1) {
            nr = sr[seg];
            ny = sy[seg];
        } else {
            nr = sr[pt - 1] + sr[pt];
            ny = sy[pt - 1] + sy[pt];
        }
        double l = std::sqrt(nr * nr + ny * ny);
        if (l > 0) {
            nr /= l;
            ny /= l;
        }
    };
    std::vector<double> cs(segments + 1), sn(segments + 1);
    for (int j = 0; j <= segments; ++j) {
        double a = phase + 2 * kPi * (j % segments) / segments;
        cs[j] = std::cos(a);
        sn[j] = std::sin(a);
    }
    auto P = [&](double r, double y, int j) { return Vec3(r * cs[j], y, -r * sn[j]); };
    auto N = [&](double nr, double ny, int j) { return Vec3(nr * cs[j], ny, -nr * sn[j]); };
    for (size_t k = 0; k + 1 < n; ++k) {
        const ProfPt& p0 = prof[k];
        const ProfPt& p1 = prof[k + 1];
        if (p0.r == p1.r && p0.y == p1.y)
            continue;
        double n0r, n0y, n1r, n1y;
        pointNormal(k, k, n0r, n0y);
        pointNormal(k + 1, k, n1r, n1y);
        for (int j = 0; j < segments; ++j) {
            Vec3 a = P(p0.r, p0.y, j), b = P(p0.r, p0.y, j + 1);
            Vec3 c = P(p1.r, p1.y, j + 1), d = P(p1.r, p1.y, j);
            Vec3 na = N(n0r, n0y, j), nb = N(n0r, n0y, j + 1);
            Vec3 nc = N(n1r, n1y, j + 1), nd = N(n1r, n1y, j);
            if (p0.r > 0)
                part.add(a, b, c, na, nb, nc);
            if (p1.r > 0)
                part.add(a, c, d, na, nc, nd);
        }
    }
    return part;
}

// Closed cylinder along +Y from y0 to y1.
Part cylinder(double radius, double y0, double y1, int segments)
{
    return lathe({pp(0, y0), ppc(radius, y0), ppc(radius, y1), pp(0, y1)}, segments);
}

// Closed cylinder between two points.
Part cylinderBetween(Vec3 a, Vec3 b, double radius, int segments)
{
    Vec3 d = b - a;
    return transformed(cylinder(radius, 0, length(d), segments), frameAlongY(d), a);
}

// Star-shaped closed surface in latitude/longitude order; `shape` maps a unit
// direction to a surface point and its normal.
Part radial(int lon, int lat, const std::function<void(Vec3, Vec3&, Vec3&)>& shape)
{
    Part part;
    std::vector<std::vector<Vec3>> P(lat + 1, std::vector<Vec3>(lon + 1));
    std::vector<std::vector<Vec3>> N(lat + 1, std::vector<Vec3>(lon + 1));
    for (int i = 0; i <= lat; ++i) {
        double th = kPi * i / lat;  // 0 = bottom pole
        double r = std::sin(th), y = -std::cos(th);
        if (i == 0 || i == lat)
            r = 0;
        for (int j = 0; j <= lon; ++j) {
            double ph = 2 * kPi * (j % lon) / lon;
            Vec3 d(r * std::cos(ph), y, -r * std::sin(ph));
            shape(d, P[i][j], N[i][j]);
        }
    }
    for (int i = 0; i < lat; ++i)
        for (int j = 0; j < lon; ++j) {
            if (i > 0)
                part.add(P[i][j], P[i][j + 1], P[i + 1][j + 1], N[i][j], N[i][j + 1], N[i + 1][j + 1]);
            if (i + 1 < lat)
                part.add(P[i][j], P[i + 1][j + 1], P[i + 1][j], N[i][j], N[i + 1][j + 1], N[i + 1][j]);
        }
    return part;
}

// Rounded box / ellipsoid: |x/a|^e + |y/b|^e + |z/c|^e = 1 (e = 2 is an ellipsoid).
Part superEllipsoid(double a, double b, double c, double e, int lon, int lat)
{
    return radial(lon, lat, [=](Vec3 d, Vec3& p, Vec3& n) {
        double s = std::pow(std::fabs(d.x / a), e) + std::pow(std::fabs(d.y / b), e) + std::pow(std::fabs(d.z / c), e);
        double t = std::pow(s, -1.0 / e);
        p = d * t;
        auto g = [e](double v, double ax) {
            double q = std::pow(std::fabs(v / ax), e - 1) / ax;
            return v < 0 ? -q : q;
        };
        n = normalize(Vec3(g(p.x, a), g(p.y, b), g(p.z, c)));
    });
}

Part sphere(double radius, int lon, int lat)
{
    return radial(lon, lat, [=](Vec3 d, Vec3& p, Vec3& n) {
        p = d * radius;
        n = d;
    });
}

// Capsule from a to b with end radii ra and rb (hemispherical ends).
Part capsule(Vec3 a, Vec3 b, double ra, double rb, int segments, int capRings)
{
    double len = length(b - a);
    std::vector<ProfPt> prof;
    for (int i = 0; i <= capRings; ++i) {
        double th = (kPi / 2) * i / capRings;
        double s = std::sin(th), c = std::cos(th);
        prof.push_back(ppn(ra * s, -ra * c, s, -c));
    }
    for (int i = 0; i <= capRings; ++i) {
        double th = (kPi / 2) * i / capRings;
        double s = std::sin(th), c = std::cos(th);
        prof.push_back(ppn(rb * c, len + rb * s, c, s));
    }
    prof.front().r = 0;
    prof.back().r = 0;
    return transformed(lathe(prof, segments), frameAlongY(b - a), a);
}

// Tube along a polyline (closed at both ends), radius per point.
Part tube(const std::vector<Vec3>& pts, const std::vector<double>& radius, int segments)
{
    Part part;
    const size_t n = pts.size();
    std::vector<Vec3> tang(n);
    for (size_t i = 0; i < n; ++i) {
        Vec3 a = pts[i > 0 ? i - 1 : 0], b = pts[i + 1 < n ? i + 1 : n - 1];
        tang[i] = normalize(b - a);
    }
    // Parallel-transported frames.
    std::vector<Vec3> nx(n), nz(n);
    Mat3 f0 = frameAlongY(tang[0]);
    nx[0] = Vec3(f0.m[0][0], f0.m[1][0], f0.m[2][0]);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0)
            nx[i] = normalize(nx[i - 1] - tang[i] * dot(nx[i - 1], tang[i]));
        nz[i] = cross(nx[i], tang[i]);
    }
    auto ring = [&](size_t i, int j, Vec3& p, Vec3& nrm) {
        double a = 2 * kPi * (j % segments) / segments;
        nrm = nx[i] * std::cos(a) + nz[i] * std::sin(a);
        p = pts[i] + nrm * radius[i];
    };
    for (size_t i = 0; i + 1 < n; ++i)
        for (int j = 0; j < segments; ++j) {
            Vec3 a, b, c, d, na, nb, nc, nd;
            ring(i, j, a, na);
            ring(i, j + 1, b, nb);
            ring(i + 1, j + 1, c, nc);
            ring(i + 1, j, d, nd);
            part.add(a, b, c, na, nb, nc);
            part.add(a, c, d, na, nc, nd);
        }
    for (int j = 0; j < segments; ++j) {
        Vec3 a, b, na, nb;
        ring(0, j, a, na);
        ring(0, j + 1, b, nb);
        part.add(pts[0], a, b, tang[0] * -1.0);
        ring(n - 1, j, a, na);
        ring(n - 1, j + 1, b, nb);
        part.add(pts[n - 1], a, b, tang[n - 1]);
    }
    return part;
}

// Height field over a rectangle, normals from the height function.
Part heightField(double x0, double x1, double z0, double z1, int nx, int nz,
                 const std::function<double(double, double)>& h, double dropBelow = -1e9)
{
    Part part;
    auto P = [&](int i, int k) {
        double x = x0 + (x1 - x0) * i / nx, z = z0 + (z1 - z0) * k / nz;
        return Vec3(x, h(x, z), z);
    };
    auto N = [&](int i, int k) {
        double x = x0 + (x1 - x0) * i / nx, z = z0 + (z1 - z0) * k / nz;
        const double e = 0.05;
        double dx = (h(x + e, z) - h(x - e, z)) / (2 * e);
        double dz = (h(x, z + e) - h(x, z - e)) / (2 * e);
        return normalize(Vec3(-dx, 1, -dz));
    };
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k) {
            Vec3 a = P(i, k), b = P(i + 1, k), c = P(i + 1, k + 1), d = P(i, k + 1);
            // cells that lie entirely under `dropBelow` are never seen
            if (std::max({a.y, b.y, c.y, d.y}) < dropBelow)
                continue;
            Vec3 na = N(i, k), nb = N(i + 1, k), nc = N(i + 1, k + 1), nd = N(i, k + 1);
            if ((i + k) % 2 == 0) {
                part.add(a, b, c, na, nb, nc);
                part.add(a, c, d, na, nc, nd);
            } else {
                part.add(a, b, d, na, nb, nd);
                part.add(b, c, d, nb, nc, nd);
            }
        }
    return part;
}

// ---------------------------------------------------------------------------
// Output

std::string fmt4(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    if (s == "-0.0000")
        s = "0.0000";
    return s;
}

std::string key3(Vec3 v)
{
    return fmt4(v.x) + " " + fmt4(v.y) + " " + fmt4(v.z);
}

Vec3 parse3(const std::string& s)
{
    Vec3 v;
    std::istringstream in(s);
    in >> v.x >> v.y >> v.z;
    return v;
}

struct Model {
    std::string name;
    std::string comment;
    Part part;
};

// Writes a model, sharing equal vertices and normals.  Returns false (after
// saying why) if something about the mesh is wrong.
bool writeModel(const std::string& dir, const Model& model, size_t& triCount)
{
    std::map<std::string, int> vIndex, nIndex;
    std::vector<std::string> vList, nList;
    std::vector<std::array<int, 6>> faces;
    auto idx = [](std::map<std::string, int>& m, std::vector<std::string>& l, const std::string& k) {
        auto it = m.find(k);
        if (it != m.end())
            return it->second;
        l.push_back(k);
        int id = static_cast<int>(l.size());
        m.emplace(k, id);
        return id;
    };
    for (const Tri& t : model.part.tris) {
        std::array<int, 6> f{};
        Vec3 q[3];
        for (int i = 0; i < 3; ++i) {
            std::string vk = key3(t.p[i]);
            q[i] = parse3(vk);
            f[i] = idx(vIndex, vList, vk);
        }
        Vec3 g = cross(q[1] - q[0], q[2] - q[0]);
        if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2] || length(g) < 1e-9)
            continue;
        for (int i = 0; i < 3; ++i) {
            Vec3 n = normalize(t.n[i]);
            if (dot(n, g) <= 0) {
                std::fprintf(stderr, "modelgen: %s: normal disagrees with winding near %s\n", model.name.c_str(),
                             key3(t.p[i]).c_str());
                return false;
            }
            f[3 + i] = idx(nIndex, nList, key3(n));
        }
        faces.push_back(f);
    }
    if (vList.size() >= 10000 || nList.size() >= 10000) {
        std::fprintf(stderr, "modelgen: %s: too many vertices (%zu) or normals (%zu)\n", model.name.c_str(),
                     vList.size(), nList.size());
        return false;
    }
    std::string path = dir + "/" + model.name;
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        std::fprintf(stderr, "modelgen: cannot write %s\n", path.c_str());
        return false;
    }
    out << "# " << model.comment << "\n";
    for (const std::string& s : vList)
        out << "v " << s << "\n";
    for (const std::string& s : nList)
        out << "vn " << s << "\n";
    for (const auto& f : faces)
        out << "f " << f[0] << "//" << f[3] << " " << f[1] << "//" << f[4] << " " << f[2] << "//" << f[5] << "\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "modelgen: error writing %s\n", path.c_str());
        return false;
    }
    triCount = faces.size();
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The models

namespace {

// ----- Hands ---------------------------------------------------------------
//
// Built in a "hand frame": fingers point along -X, the back of the hand is +Y,
// the thumb is on the +Z side (a right hand, palm down), knuckles near x = 0,
// wrist towards +X.  The program turns the model by -90 degrees about Y at
// start, which sends model -X away from the viewer.  The open hand is about
// 2 units from wrist to fingertip and lies nearly flat, so that the camera,
// looking down at 45 degrees, sees the back of the hand with all five digits:
// some 45 pixels of it at the start view.  Its index fingertip is the model's
// origin, where the pen tip is drawn.

struct HandPose {
    double curl[4][3];  // bend at each finger joint towards the palm, degrees (index .. little)
    Vec3 thumb[4];      // thumb joints from its base in the palm to its tip
};

struct FingerShape {
    Vec3 knuckle;
    double spread;  // degrees about Y, positive towards the thumb
    double len[3];  // bone lengths from the knuckle out
    double rad[4];  // radius at the knuckle, the two finger joints and the tip
};

// Cartoon proportions: fingers a little thicker than life, so that each one
// is a few pixels wide and the gaps between them show.
const FingerShape kFingers[4] = {
    {{0.02, 0.0, 0.30}, 6, {0.38, 0.25, 0.18}, {0.100, 0.094, 0.088, 0.082}},
    {{0.00, 0.0, 0.10}, 0, {0.41, 0.27, 0.19}, {0.102, 0.096, 0.090, 0.084}},
    {{0.03, 0.0, -0.10}, -8, {0.39, 0.26, 0.18}, {0.097, 0.091, 0.086, 0.080}},
    {{0.09, 0.0, -0.28}, -17, {0.31, 0.21, 0.16}, {0.086, 0.081, 0.076, 0.071}},
};
const double kThumbRadius[4] = {0.15, 0.12, 0.105, 0.092};

const double kHandPitch = deg(3);  // fingertips a little lower than the wrist

// Returns the hand in the hand frame and the centre of its index fingertip.
Part handInFrame(const HandPose& pose, Vec3& indexTip)
{
    const int seg = 10, rings = 3;
    Part hand;
    hand.append(translated(superEllipsoid(0.46, 0.12, 0.42, 2.6, 20, 12), {0.46, 0, 0}));
    // wrist, flattened
    hand.append(
        transformed(capsule({0.64, 0.0, 0.0}, {0.80, 0.02, 0.0}, 0.29, 0.26, 12, 3), scaleMat(1, 0.4, 1), {0, 0, 0}));
    for (int f = 0; f < 4; ++f) {
        const FingerShape& fs = kFingers[f];
        Vec3 p = fs.knuckle;
        double a = 0, s = deg(fs.spread);
        for (int k = 0; k < 3; ++k) {
            a += deg(pose.curl[f][k]);
            Vec3 d(-std::cos(a) * std::cos(s), -std::sin(a), std::cos(a) * std::sin(s));
            Vec3 q = p + d * fs.len[k];
            hand.append(capsule(p, q, fs.rad[k], fs.rad[k + 1], seg, rings));
            if (f == 0 && k == 2)
                indexTip = q;
            p = q;
        }
    }
    for (int k = 0; k < 3; ++k)
        hand.append(capsule(pose.thumb[k], pose.thumb[k + 1], kThumbRadius[k], kThumbRadius[k + 1], seg, rings));
    return hand;
}

double minY(const Part& p)
{
    double m = 1e9;
    for (const Tri& t : p.tris)
        for (const Vec3& v : t.p)
            m = std::min(m, v.y);
    return m;
}

// Open hand: index straight ahead, the other fingers relaxed, the thumb out.
const HandPose kOpenHand = {
    {{0, 2, 2}, {4, 8, 6}, {6, 10, 8}, {8, 12, 8}},
    {{0.74, -0.03, 0.20}, {0.50, -0.05, 0.47}, {0.32, -0.04, 0.63}, {0.16, -0.03, 0.73}},
};

// Closed hand, gripping: fingers rolled in, the thumb across them.
const HandPose kClosedHand = {
    {{80, 95, 55}, {82, 95, 55}, {84, 95, 55}, {86, 95, 55}},
    {{0.78, -0.03, 0.20}, {0.50, -0.10, 0.42}, {0.26, -0.20, 0.36}, {0.08, -0.25, 0.20}},
};

// Moves a hand from the hand frame into the model: pitched, with the open
// hand's index fingertip at the origin.
Part handInModel(const HandPose& pose, Vec3& tip)
{
    Part h = transformed(handInFrame(pose, tip), rotZ(kHandPitch), {0, 0, 0});
    tip = rotZ(kHandPitch) * tip;
    return h;
}

Part hand(const HandPose& pose)
{
    Vec3 tip, openTip;
    const Part open = handInModel(kOpenHand, openTip);
    Part h = translated(handInModel(pose, tip), openTip * -1.0);
    // A closed hand keeps the open hand's palm, lifted where its fingers would
    // reach lower than the open hand does.
    double floor = minY(open) - openTip.y;
    double low = minY(h);
    if (low < floor)
        h = translated(h, {0, floor - low, 0});
    return h;
}

// ----- Island ----------------------------------------------------------------

// The flat working area (the bench, the tools and the drawing space) with a
// margin of more than one terrain cell.
const double kFlatX0 = -18.5, kFlatX1 = 20.5, kFlatZ0 = -15.5, kFlatZ1 = 17.5;
const double kGround = -0.02;

double islandHeight(double x, double z)
{
    double dx = std::max({kFlatX0 - x, 0.0, x - kFlatX1});
    double dz = std::max({kFlatZ0 - z, 0.0, z - kFlatZ1});
    double s = std::sqrt(dx * dx + dz * dz);  // distance from the flat area
    double ang = std::atan2(z - 1.0, x - 1.0);
    double shore = 12.0 + 2.5 * std::sin(3 * ang + 0.5) + 1.5 * std::sin(5 * ang + 2.0) + 0.8 * std::sin(9 * ang + 1.0);
    double hills = 1.7 * (0.5 + 0.5 * std::sin(0.23 * x + 0.6) * std::cos(0.19 * z - 0.3)) +
                   1.0 * (0.5 + 0.5 * std::sin(0.41 * x - 0.29 * z + 1.3)) +
                   0.5 * (0.5 + 0.5 * std::sin(0.71 * z + 0.37 * x));
    double land = kGround + smoothstep(0.0, 6.0, s) * hills;
    double sea = smoothstep(shore - 4.0, shore + 6.0, s);
    return land * (1 - sea) - 10.5 * sea;
}

Part terrain()
{
    return heightField(-42.0, 44.4, -40.0, 43.2, 54, 52, islandHeight, -9.3);
}

// Work bench along X = -11 from Z = -10.2 to 13.6, top at Y = 0.8.
Part bench()
{
    Part p;
    const double x0 = -12.8, x1 = -9.2, z0 = -10.2, z1 = 13.6, top = 0.8, plank = 0.12;
    const double gap = 0.04, w = (x1 - x0 - 2 * gap) / 3;
    for (int i = 0; i < 3; ++i) {
        double a = x0 + i * (w + gap);
        p.append(box({a, top - plank, z0}, {a + w, top, z1}));
    }
    const double apron = 0.18, leg = 0.22;
    p.append(box({x0 + 0.05, top - plank - apron, z0 + 0.1}, {x0 + 0.15, top - plank, z1 - 0.1}, "Y"));
    p.append(box({x1 - 0.15, top - plank - apron, z0 + 0.1}, {x1 - 0.05, top - plank, z1 - 0.1}, "Y"));
    const double legZ[5] = {z0 + 0.15, -4.1, 1.8, 7.7, z1 - 0.15 - leg};
    for (double lz : legZ) {
        p.append(box({x0 + 0.15, top - plank - apron, lz}, {x1 - 0.15, top - plank, lz + leg}, "Y"));
        p.append(box({x0 + 0.1, kGround - 0.1, lz}, {x0 + 0.1 + leg, top - plank, lz + leg}, "yY"));
        p.append(box({x1 - 0.1 - leg, kGround - 0.1, lz}, {x1 - 0.1, top - plank, lz + leg}, "yY"));
    }
    return p;
}

// ----- Trees -----------------------------------------------------------------

struct TreeSpot {
    double x, z;
    bool pine;
    double size;
};

const TreeSpot kTrees[] = {
    {-24.0, -19.0, true, 1.1}, {-18.5, -26.0, false, 1.0}, {-13.0, -17.5, true, 0.9}, {-7.0, -22.5, false, 1.15},
    {-0.5, -18.0, true, 1.0},  {5.5, -25.0, false, 1.0},   {10.5, -17.0, true, 1.2},  {16.5, -22.0, false, 0.95},
    {22.5, -17.0, true, 1.0},  {-21.5, -12.0, false, 0.9}, {22.0, -10.0, true, 0.85}, {25.0, -2.0, false, 1.1},
    {-23.5, 4.0, true, 1.05},
};

void tree(const TreeSpot& t, Rng& rng, Part& trunks, Part& foliage)
{
    double base = islandHeight(t.x, t.z);
    double s = t.size;
    Vec3 at(t.x, 0, t.z);
    Mat3 spin = rotY(rng.range(0, 2 * kPi));
    if (t.pine) {
        double h = 5.0 * s;
        trunks.append(translated(lathe({ppc(0.32 * s, base - 0.4), ppc(0.16 * s, base + h), pp(0, base + h)}, 8), at));
        const double lows[3] = {1.4, 2.7, 3.9}, highs[3] = {3.6, 4.9, 6.4}, radii[3] = {2.1, 1.65, 1.15};
        for (int i = 0; i < 3; ++i) {
            Part cone =
                lathe({pp(0, base + lows[i] * s), ppc(radii[i] * s, base + lows[i] * s), pp(0, base + highs[i] * s)},
                      12, rng.range(0, 1));
            foliage.append(translated(cone, at));
        }
    } else {
        double h = 3.4 * s;
        trunks.append(translated(lathe({ppc(0.38 * s, base - 0.4), ppc(0.22 * s, base + h), pp(0, base + h)}, 8), at));
        const Vec3 centres[3] = {{0.0, 3.9, 0.0}, {0.9, 3.3, 0.5}, {-0.6, 4.8, -0.3}};
        const Vec3 radii[3] = {{1.8, 1.5, 1.8}, {1.25, 1.1, 1.25}, {1.2, 1.1, 1.2}};
        for (int i = 0; i < 3; ++i) {
            Part blob = superEllipsoid(radii[i].x * s, radii[i].y * s, radii[i].z * s, 2.0, 10, 6);
            foliage.append(transformed(blob, spin, Vec3(0, base, 0) + at + spin * (centres[i] * s)));
        }
    }
}

// ----- Bench row ---------------------------------------------------------------

const double kBucketPaintLevel = 1.0;

std::vector<ProfPt> bucketProfile()
{
    std::vector<ProfPt> p = {pp(0, 0), ppc(1.0, 0), ppc(1.17, 1.1)};
    // rolled rim
    const double cr = 1.17, cy = 1.15, rr = 0.05;
    for (int i = 0; i <= 6; ++i) {
        double a = deg(-90 + 45 * i);
        p.push_back(ppn(cr + rr * std::cos(a), cy + rr * std::sin(a), std::cos(a), std::sin(a)));
    }
    p.push_back(ppc(cr - rr, cy));
    p.push_back(ppc(0.96, 0.07));
    p.push_back(pp(0, 0.07));
    return p;
}

// Inner wall radius of the bucket at height y.
double bucketInnerRadius(double y)
{
    return 0.96 + (y - 0.07) / (1.15 - 0.07) * (1.12 - 0.96);
}

Part paintBucket()
{
    Part p = lathe(bucketProfile(), 32);
    // ears and a wire bail folded down over the back
    const double earY = 0.95, earZ = 1.15, bail = 1.24, fold = deg(110);
    for (int side = -1; side <= 1; side += 2) {
        double z = side * earZ;
        p.append(cylinderBetween({0, earY, z}, {0, earY, z + side * 0.09}, 0.07, 8));
    }
    std::vector<Vec3> pts;
    std::vector<double> rad;
    Vec3 u(-std::sin(fold), std::cos(fold), 0);
    for (int i = 0; i <= 16; ++i) {
        double t = kPi * i / 16;
        pts.push_back(Vec3(0, earY, bail * std::cos(t)) + u * (bail * std::sin(t)));
        rad.push_back(0.025);
    }
    p.append(tube(pts, rad, 6));
    return p;
}

Part paintLevel()
{
    double r = bucketInnerRadius(kBucketPaintLevel) - 0.012;
    return lathe({pp(r, kBucketPaintLevel), pp(0, kBucketPaintLevel)}, 32);
}

Part waterPot()
{
    std::vector<ProfPt> p = {pp(0, 0),      pp(0.95, 0),   pp(1.08, 0.03), pp(1.16, 0.1),
                             pp(1.19, 0.2), pp(1.2, 0.35), pp(1.2, 1.25),  pp(1.16, 1.36)};
    const double cr = 1.165, cy = 1.47, rr = 0.03;
    for (int i = 0; i <= 4; ++i) {
        double a = deg(45 * i);
        p.push_back(ppn(cr + rr * std::cos(a), cy + rr * std::sin(a), std::cos(a), std::sin(a)));
    }
    const ProfPt inner[] = {pp(1.12, 1.36), pp(1.16, 1.25), pp(1.16, 0.35), pp(1.15, 0.21),
                            pp(1.12, 0.13), pp(1.05, 0.07), pp(0.95, 0.05), pp(0, 0.05)};
    p.insert(p.end(), std::begin(inner), std::end(inner));
    return lathe(p, 32);
}

Part waterBlob()
{
    return lathe({pp(0, 0.055), pp(0.95, 0.055), pp(1.045, 0.075), pp(1.11, 0.135), pp(1.14, 0.215), ppc(1.15, 0.35),
                  ppc(1.15, 1.1), pp(0, 1.1)},
                 32);
}

// Chest: open box, 3.5 by 3.6, walls 0.12 thick, 1.4 high, its front (lock)
// towards +X, where the drawing area is, and a barrel lid hinged on the -X
// edge and thrown open, away from the bench row.
const double kChestX = 1.75, kChestZ = 1.8, kChestH = 1.4, kChestWall = 0.12;

// Arched shell over x = 0 .. 2 * halfSpan, z = z0 .. z1, axis along Z: the arc
// through the rim points (0, 0) and (2 * halfSpan, 0) and the crown
// (halfSpan, rise), moved out by `lift`, is its outer face; it is `thick` thick.
Part barrelShell(double halfSpan, double rise, double lift, double thick, double z0, double z1)
{
    const int n = 16;
    const double R = (halfSpan * halfSpan + rise * rise) / (2 * rise);
    const double half = std::asin(halfSpan / R);
    const double ro = R + lift, ri = ro - thick;
    auto angle = [&](int i) { return -half + 2 * half * i / n; };
    auto radial = [&](int i) { return Vec3(std::sin(angle(i)), std::cos(angle(i)), 0); };
    auto at = [&](double r, int i, double z) { return Vec3(halfSpan, rise - R, z) + radial(i) * r; };
    Part p;
    for (int i = 0; i < n; ++i) {
        for (double r : {ro, ri}) {  // the outer face looks away from the axis, the inner one towards it
            const double side = r == ro ? 1.0 : -1.0;
            Vec3 na = radial(i) * side, nb = radial(i + 1) * side;
            p.add(at(r, i, z0), at(r, i + 1, z0), at(r, i + 1, z1), na, nb, nb);
            p.add(at(r, i, z0), at(r, i + 1, z1), at(r, i, z1), na, nb, na);
        }
        p.quad(at(ro, i, z0), at(ro, i + 1, z0), at(ri, i + 1, z0), at(ri, i, z0), {0, 0, -1});
        p.quad(at(ro, i, z1), at(ro, i + 1, z1), at(ri, i + 1, z1), at(ri, i, z1), {0, 0, 1});
    }
    // the two long edges, facing along the arc
    p.quad(at(ro, 0, z0), at(ro, 0, z1), at(ri, 0, z1), at(ri, 0, z0), {-std::cos(half), -std::sin(half), 0});
    p.quad(at(ro, n, z0), at(ro, n, z1), at(ri, n, z1), at(ri, n, z0), {std::cos(half), -std::sin(half), 0});
    return p;
}

Part chest()
{
    Part p;
    const double X = kChestX, Z = kChestZ, H = kChestH, w = kChestWall;
    p.append(box({-X + w, 0, -Z + w}, {X - w, w, Z - w}, "yxXzZ"));  // floor
    p.append(box({-X, 0, Z - w}, {X, H, Z}, "y"));                   // long sides
    p.append(box({-X, 0, -Z}, {X, H, -Z + w}, "y"));
    p.append(box({-X, 0, -Z + w}, {-X + w, H, Z - w}, "yzZ"));  // back
    p.append(box({X - w, 0, -Z + w}, {X, H, Z - w}, "yzZ"));    // front
    // iron-look straps and corner posts
    const double t = 0.035;
    for (double y : {0.18, 1.08}) {
        p.append(box({-X - t, y, -Z - t}, {X + t, y + 0.14, -Z}, "y"));
        p.append(box({-X - t, y, Z}, {X + t, y + 0.14, Z + t}, "y"));
        p.append(box({-X - t, y, -Z}, {-X, y + 0.14, Z}, "yzZ"));
        p.append(box({X, y, -Z}, {X + t, y + 0.14, Z}, "yzZ"));
    }
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sz = -1; sz <= 1; sz += 2) {
            double cx = sx * (X + t - 0.09), cz = sz * (Z + t - 0.09);
            p.append(box({cx - 0.1, 0, cz - 0.1}, {cx + 0.1, H + 0.02, cz + 0.1}, "y"));
        }
    // lock plate on the front
    p.append(box({X + t, 0.8, -0.22}, {X + t + 0.04, 1.3, 0.22}, "x"));
    p.append(box({X + t + 0.04, 0.9, -0.07}, {X + t + 0.09, 1.05, 0.07}, "x"));
    // handles at the ends
    for (int sz = -1; sz <= 1; sz += 2) {
        double z0 = sz * (Z + t), z1 = sz * (Z + t + 0.12);
        if (z0 > z1)
            std::swap(z0, z1);
        p.append(box({-0.45, 0.86, z0}, {0.45, 0.94, z1}, sz < 0 ? "Z" : "z"));
    }
    // barrel lid with two bands, thrown open about its hinge at the top of the back
    const double rise = 0.7;
    Part lid = barrelShell(X, rise, 0, 0.12, -Z, Z);
    for (double z : {-Z + 0.5, Z - 0.5 - 0.2})
        lid.append(barrelShell(X, rise, 0.03, 0.06, z, z + 0.2));
    p.append(transformed(lid, rotZ(deg(110)), {-X, H, 0}));
    return p;
}

double coinHeap(double x, double z)
{
    double a = 1 - (x / 1.75) * (x / 1.75), b = 1 - (z / 1.85) * (z / 1.85);
    return 0.12 + 0.8 * std::max(0.0, a * b) + 0.04 * std::sin(7 * x + 1) * std::sin(6 * z + 2);
}

Part coins()
{
    const double X = kChestX - kChestWall, Z = kChestZ - kChestWall;
    Part p = heightField(-X, X, -Z, Z, 12, 12, coinHeap);
    Rng rng(0xC015);
    const double r = 0.16, th = 0.03;
    Part coin = cylinder(r, -th / 2, th / 2, 10);
    for (int i = 0; i < 26; ++i) {
        double x = rng.range(-X + r + 0.03, X - r - 0.03), z = rng.range(-Z + r + 0.03, Z - r - 0.03);
        const double e = 0.05;
        Vec3 n = normalize(Vec3(-(coinHeap(x + e, z) - coinHeap(x - e, z)) / (2 * e), 1,
                                -(coinHeap(x, z + e) - coinHeap(x, z - e)) / (2 * e)));
        n = normalize(n + Vec3(rng.range(-0.3, 0.3), 0, rng.range(-0.3, 0.3)));
        p.append(transformed(coin, frameAlongY(n), {x, coinHeap(x, z) + th * 0.3, z}));
    }
    return p;
}

// ----- Tools -------------------------------------------------------------------

Part bomb()
{
    Part p = translated(sphere(0.6, 20, 12), {0, 0.6, 0});
    p.append(cylinder(0.17, 1.1, 1.28, 12));
    std::vector<Vec3> fuse = {{0, 1.25, 0}, {0, 1.36, 0}, {0.03, 1.46, 0.01}, {0.1, 1.54, 0.03}, {0.2, 1.58, 0.05}};
    p.append(tube(fuse, std::vector<double>(fuse.size(), 0.035), 6));
    return p;
}

Part plunger()
{
    Part p = box({-0.7, 0, -0.45}, {0.7, 0.95, 0.45}, "y");
    p.append(box({-0.76, 0.95, -0.51}, {0.76, 1.03, 0.51}));
    p.append(cylinder(0.14, 1.03, 1.15, 16));
    p.append(cylinder(0.055, 1.15, 1.78, 12));
    p.append(cylinderBetween({-0.5, 1.82, 0}, {0.5, 1.82, 0}, 0.075, 12));
    for (int s = -1; s <= 1; s += 2)
        p.append(translated(sphere(0.1, 10, 6), {s * 0.52, 1.82, 0}));
    for (int s = -1; s <= 1; s += 2) {
        p.append(cylinderBetween({s * 0.4, 0.6, 0.45}, {s * 0.4, 0.6, 0.53}, 0.09, 10));
        p.append(cylinderBetween({s * 0.4, 0.6, 0.53}, {s * 0.4, 0.6, 0.64}, 0.045, 8));
    }
    return p;
}

Part modelPlate()
{
    return lathe({pp(0, 0), ppc(1.82, 0), pp(1.97, 0.1), pp(2.0, 0.135), pp(1.97, 0.16), pp(1.91, 0.155),
                  ppc(1.78, 0.065), pp(0, 0.065)},
                 40);
}

Part heightPole()
{
    std::vector<ProfPt> p = {pp(0, 0), ppc(0.42, 0), ppc(0.42, 0.07), ppc(0.32, 0.14), ppc(0.1, 0.14)};
    for (int k = 1; k <= 4; ++k) {
        double y = k;
        p.push_back(ppc(0.1, y - 0.025));
        p.push_back(ppc(0.145, y - 0.025));
        p.push_back(ppc(0.145, y + 0.025));
        p.push_back(ppc(0.1, y + 0.025));
    }
    p.push_back(ppc(0.1, 4.5));
    for (int i = 1; i <= 3; ++i) {
        double a = deg(30 * i);
        p.push_back(ppn(0.1 * std::cos(a), 4.5 + 0.1 * std::sin(a), std::cos(a), std::sin(a)));
    }
    return lathe(p, 14);
}

// Slider block: 0.5 x 0.3 x 0.5 with a square hole for the pole, and a small
// pointer towards the drawing area (-X).
Part heightBlock()
{
    Part p;
    const double o = 0.25, i = 0.165, h = 0.3;
    // outer sides
    p.append(box({-o, 0, -o}, {o, h, o}, "yY"));
    // inner sides of the hole face the pole
    p.quad({i, 0, -i}, {i, h, -i}, {i, h, i}, {i, 0, i}, {-1, 0, 0});
    p.quad({-i, 0, -i}, {-i, 0, i}, {-i, h, i}, {-i, h, -i}, {1, 0, 0});
    p.quad({-i, 0, i}, {i, 0, i}, {i, h, i}, {-i, h, i}, {0, 0, -1});
    p.quad({-i, 0, -i}, {-i, h, -i}, {i, h, -i}, {i, 0, -i}, {0, 0, 1});
    // top and bottom rings
    for (double y : {0.0, h}) {
        Vec3 n(0, y > 0 ? 1 : -1, 0);
        p.quad({-o, y, -o}, {o, y, -o}, {o, y, -i}, {-o, y, -i}, n);
        p.quad({-o, y, i}, {o, y, i}, {o, y, o}, {-o, y, o}, n);
        p.quad({-o, y, -i}, {-i, y, -i}, {-i, y, i}, {-o, y, i}, n);
        p.quad({i, y, -i}, {o, y, -i}, {o, y, i}, {i, y, i}, n);
    }
    p.append(box({-0.45, 0.11, -0.04}, {-o, 0.19, 0.04}, "X"));
    return p;
}

std::vector<Model> buildModels()
{
    std::vector<Model> m;
    m.push_back({"hand-NORM2.obj", "pallwick model: open pointing hand", hand(kOpenHand)});
    m.push_back({"hand-HOLD.obj", "pallwick model: closed hand", hand(kClosedHand)});

    Model land{"land.obj", "pallwick model: island and work bench", terrain()};
    land.part.append(bench());
    m.push_back(land);
    Model trunks{"trunks.obj", "pallwick model: tree trunks", {}};
    Model foliage{"foliage.obj", "pallwick model: tree crowns", {}};
    Rng rng(0x7EE5);
    for (const TreeSpot& t : kTrees)
        tree(t, rng, trunks.part, foliage.part);
    m.push_back(trunks);
    m.push_back(foliage);

    m.push_back({"paintBucket.obj", "pallwick model: paint bucket", paintBucket()});
    m.push_back({"paintLevel.obj", "pallwick model: paint surface in a bucket", paintLevel()});
    m.push_back({"waterPot.obj", "pallwick model: glass water pot", waterPot()});
    m.push_back({"waterBlob.obj", "pallwick model: water in the pot", waterBlob()});
    m.push_back({"chest.obj", "pallwick model: treasure chest", chest()});
    m.push_back({"coins.obj", "pallwick model: heap of coins", coins()});
    m.push_back({"bomb.obj", "pallwick model: bomb", bomb()});
    m.push_back({"plunger.obj", "pallwick model: detonator", plunger()});
    m.push_back({"modelplate.obj", "pallwick model: model plate", modelPlate()});
    m.push_back({"heightPole.obj", "pallwick model: height pole", heightPole()});
    m.push_back({"heightBlock.obj", "pallwick model: height slider block", heightBlock()});
    return m;
}

// ---------------------------------------------------------------------------
// Reading the files back

// The files the program reads, in its order (source/models.txt, as the build writes it into Models.def).
const char* const kModelNames[] = {
#define MODEL(record, file) file,
#include "Models.def"
#undef MODEL
};

bool parseIndexPair(const std::string& tok, long& a, long& b)
{
    size_t k = tok.find("//");
    if (k == std::string::npos || k == 0 || k + 2 >= tok.size())
        return false;
    std::string s1 = tok.substr(0, k), s2 = tok.substr(k + 2);
    for (const std::string& s : {s1, s2})
        if (s.find_first_not_of("0123456789") != std::string::npos)
            return false;
    a = std::atol(s1.c_str());
    b = std::atol(s2.c_str());
    return true;
}

// Validates one model file; prints the problem and returns false if any.
bool checkModel(const std::string& path, size_t& triCount)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: missing\n", path.c_str());
        return false;
    }
    std::vector<Vec3> vs, ns;
    std::vector<std::array<long, 6>> faces;
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        if (lineNo > 0)
            std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), lineNo, why.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
        return false;
    };
    auto readVec = [](std::istringstream& s, Vec3& v) {
        std::string extra;
        return static_cast<bool>(s >> v.x >> v.y >> v.z) && !(s >> extra);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream s(line);
        std::string kw;
        if (!(s >> kw))
            continue;
        if (kw[0] == '#') {
            std::string tok;
            std::istringstream all(line);
            while (all >> tok)
                if (tok == "v" || tok == "vn" || tok == "f")
                    return fail("keyword inside a comment");
            continue;
        }
        if (kw == "v" || kw == "vn") {
            Vec3 v;
            if (!readVec(s, v))
                return fail("bad " + kw + " record");
            if (kw == "vn") {
                if (std::fabs(length(v) - 1.0) > 2e-3)
                    return fail("normal is not unit length");
                ns.push_back(v);
            } else {
                vs.push_back(v);
            }
        } else if (kw == "f") {
            std::array<long, 6> f{};
            std::string tok;
            int k = 0;
            while (s >> tok) {
                if (k == 3)
                    return fail("face with more than three corners");
                if (!parseIndexPair(tok, f[k], f[3 + k]))
                    return fail("bad face corner '" + tok + "'");
                ++k;
            }
            if (k != 3)
                return fail("face with fewer than three corners");
            faces.push_back(f);
        } else {
            return fail("unexpected record '" + kw + "'");
        }
    }
    lineNo = 0;
    if (vs.size() >= 10000 || ns.size() >= 10000)
        return fail("too many vertices or normals");
    for (const auto& f : faces) {
        for (int k = 0; k < 3; ++k) {
            if (f[k] < 1 || f[k] > static_cast<long>(vs.size()))
                return fail("vertex index out of range");
            if (f[3 + k] < 1 || f[3 + k] > static_cast<long>(ns.size()))
                return fail("normal index out of range");
        }
        Vec3 a = vs[f[0] - 1], b = vs[f[1] - 1], c = vs[f[2] - 1];
        Vec3 g = cross(b - a, c - a);
        if (length(g) < 1e-10)
            return fail("degenerate triangle");
        for (int k = 0; k < 3; ++k)
            if (dot(g, ns[f[3 + k] - 1]) <= 0) {
                char buf[128];
                std::snprintf(buf, sizeof buf, "triangle %ld/%ld/%ld is wound against its normals", f[0], f[1], f[2]);
                return fail(buf);
            }
    }
    if (faces.empty())
        return fail("no triangles");
    triCount = faces.size();
    return true;
}

int checkDir(const std::string& dir)
{
    size_t total = 0;
    bool ok = true;
    for (const char* name : kModelNames) {
        size_t n = 0;
        if (checkModel(dir + "/" + name, n)) {
            std::printf("%-16s %6zu triangles\n", name, n);
            total += n;
        } else {
            ok = false;
        }
    }
    std::printf("%-16s %6zu triangles\n", "total", total);
    if (total > 20000) {
        std::fprintf(stderr, "too many triangles in all (%zu)\n", total);
        ok = false;
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--check")
        return checkDir(argv[2]);
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: modelgen OUTDIR\n       modelgen --check DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::vector<Model> models = buildModels();
    if (models.size() != sizeof kModelNames / sizeof kModelNames[0]) {
        std::fprintf(stderr, "modelgen: model list out of step\n");
        return 1;
    }
    size_t total = 0;
    for (const Model& m : models) {
        size_t n = 0;
        if (!writeModel(dir, m, n))
            return 1;
        std::printf("%-16s %6zu triangles\n", m.name.c_str(), n);
        total += n;
    }
    std::printf("%-16s %6zu triangles\n", "total", total);
    return 0;
}
