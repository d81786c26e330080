/*
 * Draws the message box's icon from filled triangles, so one description serves every scale.
 * IconLayers builds each icon on a grid about 32 units wide centred on (16, 16), as a coloured
 * back shape and a front shape to go over it. DrawBoxIcon turns grid units into target pixels
 * through a Placement and paints the layers in that order, with Render when it is given a picture
 * and with core polygons otherwise. The core path leaves the GC's foreground changed, so a caller
 * sets its own colour before drawing on.
 */
#include "platform/x11/message_box/message_box_icon.h"

#include <cmath>
#include <vector>

namespace x11 {

namespace {

struct Point {
    double x, y;
};
struct Triangle {
    Point a, b, c;
};
using Shape = std::vector<Triangle>;

struct Rgb {
    unsigned char red, green, blue;
};
constexpr Rgb errorRed{0xE8, 0x11, 0x23};
constexpr Rgb warningYellow{0xFF, 0xC8, 0x3D};
constexpr Rgb informationBlue{0x1C, 0x6F, 0xD6};
constexpr Rgb white{0xFF, 0xFF, 0xFF};
constexpr Rgb black{0x00, 0x00, 0x00};

constexpr double pi = 3.14159265358979323846;
// At the largest radius used, 15.5, the middle of a 7.5-degree chord lies about 0.03 units inside
// the true circle, too little to see at ordinary scales.
constexpr int roundSegments = 48;

// The sine is subtracted because y grows downwards, so rising angles run counter-clockwise on
// screen: pi / 2 on the disc of radius 15.5 round (16, 16) gives its top, (16, 0.5).
Point OnCircle(Point centre, double radius, double angle) {
    return {centre.x + radius * std::cos(angle), centre.y - radius * std::sin(angle)};
}

// The corners must follow the outline in order, either way round: the quad is cut along a-c, and
// swapped corners would fill a different shape.
void AddQuad(Shape& shape, Point a, Point b, Point c, Point d) {
    shape.push_back({a, b, c});
    shape.push_back({a, c, d});
}

void AddDisc(Shape& shape, Point centre, double radius) {
    for (int i = 0; i < roundSegments; ++i) {
        const double from = 2 * pi * i / roundSegments;
        const double to = 2 * pi * (i + 1) / roundSegments;
        shape.push_back({centre, OnCircle(centre, radius, from), OnCircle(centre, radius, to)});
    }
}

// A band between two radii, from one angle to another (counter-clockwise, radians).
void AddArc(Shape& shape, Point centre, double inner, double outer, double from, double to) {
    // The step count is fixed whatever the sweep: the question mark's hook turns 1.6 pi, or 288
    // degrees, in 24 steps of 12 degrees.
    const int steps = roundSegments / 2;
    for (int i = 0; i < steps; ++i) {
        const double a0 = from + (to - from) * i / steps;
        const double a1 = from + (to - from) * (i + 1) / steps;
        AddQuad(shape, OnCircle(centre, inner, a0), OnCircle(centre, outer, a0), OnCircle(centre, outer, a1),
                OnCircle(centre, inner, a1));
    }
}

void AddBox(Shape& shape, double left, double top, double right, double bottom) {
    AddQuad(shape, {left, top}, {right, top}, {right, bottom}, {left, bottom});
}

// A straight stroke of the given width between two points.
void AddStroke(Shape& shape, Point from, Point to, double width) {
    // (nx, ny) is square to the stroke and half its width long. From (10.5, 10.5) to (21.5, 21.5)
    // at width 3 it is about (-1.06, 1.06). The two points must differ, or the division by length
    // has no meaning.
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    const double nx = -(to.y - from.y) / length * width / 2;
    const double ny = (to.x - from.x) / length * width / 2;
    AddQuad(shape, {from.x + nx, from.y + ny}, {to.x + nx, to.y + ny}, {to.x - nx, to.y - ny},
            {from.x - nx, from.y - ny});
}

struct Layer {
    Rgb color;
    Shape shape;
};

// The back comes first because later layers cover earlier ones. NoIcon gives an empty list, so
// nothing is drawn.
std::vector<Layer> IconLayers(BoxIcon icon) {
    const Point centre{16, 16};
    Layer back{informationBlue, {}};
    Layer front{white, {}};
    switch (icon) {
        case BoxIcon::Error:
            back.color = errorRed;
            AddDisc(back.shape, centre, 15.5);
            AddStroke(front.shape, {10.5, 10.5}, {21.5, 21.5}, 3);
            AddStroke(front.shape, {21.5, 10.5}, {10.5, 21.5}, 3);
            break;
        case BoxIcon::Warning:
            back.color = warningYellow;
            back.shape.push_back({{16, 1.5}, {31, 29.5}, {1, 29.5}});
            front.color = black;
            AddBox(front.shape, 14.6, 10, 17.4, 21);
            AddDisc(front.shape, {16, 25}, 1.8);
            break;
        case BoxIcon::Question:
            AddDisc(back.shape, centre, 15.5);
            AddArc(front.shape, {16, 12.5}, 3.6, 6.6, -pi / 2, pi * 1.1);  // the hook, ending at its stem
            AddBox(front.shape, 14.5, 15.9, 17.5, 20);
            AddDisc(front.shape, {16, 24.2}, 2);
            break;
        case BoxIcon::Information:
            AddDisc(back.shape, centre, 15.5);
            AddDisc(front.shape, {16, 8.8}, 2.2);
            AddBox(front.shape, 14.4, 12.5, 17.6, 24.5);
            break;
        case BoxIcon::NoIcon:
            return {};
    }
    return {back, front};
}

// Where the icon goes on the target: its top-left corner and its scale.
struct Placement {
    int x, y;
    double scale;
    // Only the grid point is scaled; x and y are already target pixels. With scale 2 at (20, 20),
    // the centre (16, 16) lands on (52, 52).
    Point Of(Point inIcon) const { return {inIcon.x * scale + x, inIcon.y * scale + y}; }
};

XTriangle ToRender(const Triangle& triangle, const Placement& placement) {
    // Fixed point keeps fractions of a pixel, which Render turns into partly covered, smooth
    // edges.
    auto fixed = [&placement](Point inIcon) {
        const Point onTarget = placement.Of(inIcon);
        return XPointFixed{XDoubleToFixed(onTarget.x), XDoubleToFixed(onTarget.y)};
    };
    return {fixed(triangle.a), fixed(triangle.b), fixed(triangle.c)};
}

void FillWithRender(Display* display, Picture target, const Layer& layer, const Placement& placement) {
    // Multiplying by 257 repeats the byte, so 0xFF becomes 0xFFFF and 0x11 becomes 0x1111. Render
    // expects colours premultiplied by alpha; at full alpha they stay as they are.
    const XRenderColor color{static_cast<unsigned short>(layer.color.red * 257),
                             static_cast<unsigned short>(layer.color.green * 257),
                             static_cast<unsigned short>(layer.color.blue * 257), 0xFFFF};
    const Picture source = XRenderCreateSolidFill(display, &color);
    std::vector<XTriangle> triangles;
    triangles.reserve(layer.shape.size());
    for (const Triangle& triangle : layer.shape) triangles.push_back(ToRender(triangle, placement));
    // With a mask format the triangles add up into one coverage mask, so the inner
    // edges of a fan leave no seams.
    XRenderCompositeTriangles(display, PictOpOver, source, target, XRenderFindStandardFormat(display, PictStandardA8),
                              0, 0, triangles.data(), static_cast<int>(triangles.size()));
    XRenderFreePicture(display, source);
}

void FillWithCore(Display* display, Drawable target, GC gc, const Layer& layer, const Placement& placement) {
    const int screen = DefaultScreen(display);
    XColor color{};
    color.red = static_cast<unsigned short>(layer.color.red * 257);
    color.green = static_cast<unsigned short>(layer.color.green * 257);
    color.blue = static_cast<unsigned short>(layer.color.blue * 257);
    XAllocColor(display, DefaultColormap(display, screen), &color);
    XSetForeground(display, gc, color.pixel);
    // Core polygons take whole pixels. Corners shared by neighbouring triangles round alike, so
    // their common edges still meet.
    auto corner = [&placement](Point inIcon) {
        const Point onTarget = placement.Of(inIcon);
        return XPoint{static_cast<short>(std::lround(onTarget.x)), static_cast<short>(std::lround(onTarget.y))};
    };
    for (const Triangle& triangle : layer.shape) {
        XPoint corners[3] = {corner(triangle.a), corner(triangle.b), corner(triangle.c)};
        XFillPolygon(display, target, gc, corners, 3, Convex, CoordModeOrigin);
    }
    XFreeColors(display, DefaultColormap(display, screen), &color.pixel, 1, 0);
}

}  // namespace

void DrawBoxIcon(Display* display, Drawable target, Picture targetPicture, GC gc, BoxIcon icon, int x, int y,
                 double scale) {
    const Placement placement{x, y, scale};
    for (const Layer& layer : IconLayers(icon)) {
        if (targetPicture != 0) {
            FillWithRender(display, targetPicture, layer, placement);
        } else {
            FillWithCore(display, target, gc, layer, placement);
        }
    }
}

}  // namespace x11
