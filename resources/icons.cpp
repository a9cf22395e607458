/*
 * Draws the icons from geometry at run time. AppIcon and LampIcon describe a picture as a list of
 * layers, bottom first, where a layer is a point-membership test with one colour. Render tests
 * sample points inside each pixel against that list and averages them into straight-alpha ARGB.
 * Build does this for every id and size, and FindIcon hands out pointers into the finished table,
 * so the two must agree on its slot order.
 */
#include "resources/icons.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "resources/resource_ids.h"

namespace res {
namespace {

// Positions in kIds and kSizes, not the values, form the table index, so Build and FindIcon both
// depend on this order.
constexpr std::array<int, 3> kIds{IDI_APP, IDI_LAMP_OFF, IDI_LAMP_ON};
constexpr std::array<int, 3> kSizes{16, 32, 48};

// Samples per pixel along each axis.
constexpr int kSupersample = 8;

struct Point {
    double x;
    double y;
};

// Pixel coordinates: pixel (i, j) covers [i, i + 1) x [j, j + 1).
using Region = std::function<bool(Point)>;

// A region carries its own geometry in pixels, so a layer list is valid only for the size it was
// built for.
struct Layer {
    Region region;
    std::uint32_t argb;  // straight alpha
};

Region Disc(Point c, double r) {
    return [=](Point p) {
        const double dx = p.x - c.x, dy = p.y - c.y;
        return dx * dx + dy * dy <= r * r;
    };
}

// Inside the bounds, dx and dy measure how far p lies beyond the corner centres, and are 0 in the
// straight parts. For a 10 by 10 square at the origin with radius 2, (1, 1) gives 1 + 1 <= 4 and
// is inside, while (0.2, 0.2) gives 6.48 and is cut off. With radius 0 both stay 0, so Rect keeps
// its full corners.
Region RoundRect(double x0, double y0, double x1, double y1, double radius) {
    return [=](Point p) {
        if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) return false;
        const double dx = std::fmax(std::fmax(x0 + radius - p.x, p.x - (x1 - radius)), 0.0);
        const double dy = std::fmax(std::fmax(y0 + radius - p.y, p.y - (y1 - radius)), 0.0);
        return dx * dx + dy * dy <= radius * radius;
    };
}

Region Rect(double x0, double y0, double x1, double y1) { return RoundRect(x0, y0, x1, y1, 0.0); }

// Even-odd rule.
Region Polygon(std::vector<Point> points) {
    return [points = std::move(points)](Point p) {
        bool inside = false;
        // j trails i by one and starts at the last point, which closes the outline.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point a = points[i], b = points[j];
            // The edge must have its ends on different sides of p.y. This skips horizontal edges,
            // so the division below never has a zero divisor, and counts a shared vertex
            // consistently.
            if ((a.y > p.y) != (b.y > p.y) &&
                p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
                inside = !inside;
            }
        }
        return inside;
    };
}

// A segment from a to b with round ends.
Region Capsule(Point a, Point b, double halfWidth) {
    return [=](Point p) {
        const double vx = b.x - a.x, vy = b.y - a.y;
        const double wx = p.x - a.x, wy = p.y - a.y;
        double t = (wx * vx + wy * vy) / (vx * vx + vy * vy);
        // Clamping t to the segment makes points beyond an end measure their distance to that end,
        // which gives the round caps.
        t = std::fmin(std::fmax(t, 0.0), 1.0);
        const double dx = wx - t * vx, dy = wy - t * vy;
        return dx * dx + dy * dy <= halfWidth * halfWidth;
    };
}

struct Premultiplied {
    double a = 0, r = 0, g = 0, b = 0;
};

plat::IconImage Render(int id, int size, const std::vector<Layer>& layers) {
    plat::IconImage image;
    image.id = id;
    image.width = size;
    image.height = size;
    image.pixels.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    constexpr double kSamples = kSupersample * kSupersample;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            Premultiplied sum;
            for (int sy = 0; sy < kSupersample; ++sy) {
                for (int sx = 0; sx < kSupersample; ++sx) {
                    // Samples sit at the centres of an 8 by 8 grid, from 0.0625 to 0.9375 within
                    // the pixel.
                    const Point p{px + (sx + 0.5) / kSupersample, py + (sy + 0.5) / kSupersample};
                    Premultiplied c;
                    for (const Layer& layer : layers) {
                        if (!layer.region(p)) continue;
                        // Source-over blending on premultiplied values: an opaque layer replaces
                        // what lies below it, so list order decides what is visible.
                        const double a = ((layer.argb >> 24) & 0xFF) / 255.0;
                        c.r = ((layer.argb >> 16) & 0xFF) / 255.0 * a + c.r * (1 - a);
                        c.g = ((layer.argb >> 8) & 0xFF) / 255.0 * a + c.g * (1 - a);
                        c.b = (layer.argb & 0xFF) / 255.0 * a + c.b * (1 - a);
                        c.a = a + c.a * (1 - a);
                    }
                    sum.a += c.a;
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            }
            std::uint32_t out = 0;
            // A pixel no layer touches stays 0, which also avoids dividing by a zero alpha sum.
            if (sum.a > 0) {
                // Dividing by the summed alpha, not by the sample count, keeps edge colours
                // undiluted. Opaque pure red on 16 of 64 samples gives alpha 64 (0.25 * 255,
                // rounded) and red 255.
                const auto channel = [&](double premultiplied) {
                    return static_cast<std::uint32_t>(std::lround(premultiplied / sum.a * 255.0));
                };
                const auto alpha = static_cast<std::uint32_t>(std::lround(sum.a / kSamples * 255.0));
                out = (alpha << 24) | (channel(sum.r) << 16) | (channel(sum.g) << 8) | channel(sum.b);
            }
            image.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(size) +
                         static_cast<std::size_t>(px)] = out;
        }
    }
    return image;
}

// The application icon: a chip with an upward arrow. Designed on a 16-unit
// grid; straight edges are snapped to whole pixels so that pins and body stay
// crisp at every size.
std::vector<Layer> AppIcon(int size) {
    constexpr std::uint32_t kPin = 0xFFE0B040;
    constexpr std::uint32_t kBody = 0xFF34495E;
    constexpr std::uint32_t kArrow = 0xFF4CD964;
    const double unit = size / 16.0;
    // Takes grid units and returns whole pixels; unit is 1, 2 or 3 at the three sizes.
    const auto snap = [&](double u) { return std::round(u * unit); };

    std::vector<Layer> layers;
    // Both edges are snapped separately, so the bar width is whole too: around centre 5 it runs
    // from 4 to 6 at size 16, from 9 to 12 at 32 and from 13 to 17 at 48.
    for (double centre : {5.0, 8.0, 11.0}) {
        const double a = snap(centre - 0.75), b = snap(centre + 0.75);
        layers.push_back({Rect(a, snap(1), b, snap(15)), kPin});
        layers.push_back({Rect(snap(1), a, snap(15), b), kPin});
    }
    // Added after the bars, which cross the whole chip, so that it hides their middles and leaves
    // only the ends showing as pins.
    layers.push_back({RoundRect(snap(3), snap(3), snap(13), snap(13), unit), kBody});
    const double top = snap(4), neck = snap(8), bottom = snap(12);
    // These need no snapping: mid and shaft are already whole at the three sizes, and head only
    // shapes the slanted edges.
    const double mid = 8 * unit, head = 3.5 * unit, shaft = unit;
    layers.push_back({Polygon({{mid, top},
                               {mid + head, neck},
                               {mid + shaft, neck},
                               {mid + shaft, bottom},
                               {mid - shaft, bottom},
                               {mid - shaft, neck},
                               {mid - head, neck}}),
                      kArrow});
    return layers;
}

// A lamp: a disc in a white ring, the ring edged in grey so that it shows on
// light backgrounds; lit, the disc is red and short red rays surround it.
std::vector<Layer> LampIcon(int size, bool lit) {
    constexpr std::uint32_t kEdge = 0xFF8A8A8A;
    constexpr std::uint32_t kRing = 0xFFFFFFFF;
    constexpr std::uint32_t kOff = 0xFF000000;
    constexpr std::uint32_t kOn = 0xFFE81010;
    constexpr std::uint32_t kGlint = 0xFFFF8C8C;
    const Point c{size / 2.0, size / 2.0};
    const double ring = 0.33 * size;
    const double disc = 0.24 * size;
    // The lower bound keeps the grey edge visible at small sizes, where size / 48 would be just a
    // third of a pixel at 16.
    const double edge = std::fmax(0.75, size / 48.0);

    std::vector<Layer> layers;
    // Largest disc first: each later one covers the centre and leaves a band of the one below.
    layers.push_back({Disc(c, ring + edge), kEdge});
    layers.push_back({Disc(c, ring), kRing});
    layers.push_back({Disc(c, disc), lit ? kOn : kOff});
    if (lit) {
        // Too small to read as a glint at 16 pixels.
        if (size >= 32) {
            layers.push_back({Disc({c.x - 0.09 * size, c.y - 0.09 * size}, 0.06 * size), kGlint});
        }
        const double halfWidth = std::fmax(0.5, 0.03 * size);
        // The round cap adds halfWidth beyond the end point, so the ray's tip reaches 0.49 * size
        // and stays within the image.
        const double from = 0.42 * size, to = 0.49 * size - halfWidth;
        for (int i = 0; i < 8; ++i) {
            const double angle = i * std::numbers::pi / 4;
            const double dx = std::cos(angle), dy = std::sin(angle);
            layers.push_back({Capsule({c.x + from * dx, c.y + from * dy},
                                      {c.x + to * dx, c.y + to * dy}, halfWidth),
                              kOn});
        }
    }
    return layers;
}

struct Library {
    std::array<plat::IconImage, kIds.size() * kSizes.size()> images;
};

// Fills the table with ids in the outer loop and sizes in the inner one, three consecutive slots
// per id.
Library Build() {
    Library library;
    std::size_t n = 0;
    for (int id : kIds) {
        for (int size : kSizes) {
            const std::vector<Layer> layers =
                id == IDI_APP ? AppIcon(size) : LampIcon(size, id == IDI_LAMP_ON);
            library.images[n++] = Render(id, size, layers);
        }
    }
    return library;
}

}  // namespace

const plat::IconImage* FindIcon(int id, int size) {
    std::size_t idIndex = 0;
    while (idIndex < kIds.size() && kIds[idIndex] != id) ++idIndex;
    std::size_t sizeIndex = 0;
    while (sizeIndex < kSizes.size() && kSizes[sizeIndex] != size) ++sizeIndex;
    // Tested before the table is touched, so an unknown id or size neither indexes out of range
    // nor causes any drawing.
    if (idIndex == kIds.size() || sizeIndex == kSizes.size()) return nullptr;
    // Initialisation of a local static is thread-safe: concurrent first callers wait until one has
    // built the table.
    static const Library library = Build();
    // IDI_LAMP_OFF at 48 pixels has indices 1 and 2, hence slot 1 * 3 + 2 = 5.
    return &library.images[idIndex * kSizes.size() + sizeIndex];
}

}  // namespace res
