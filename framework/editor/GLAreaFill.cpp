#include "GLAreaFill.h"

#include "NanoVGDrawing.h"
#include "OpenGLDriverAhead.h"
#include "nanovg/NanoVGScissor.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

using namespace juce::gl;

namespace cmn
{
namespace
{
// Positions arrive in the view's own coordinates and go through NanoVG's current transform to the
// framebuffer's pixels, then to clip space the way NanoVG's own vertex shader maps them. With
// VERTEX_GRADIENT, the gradient's colour at the corner, for triangles within its ramp: there the colour is
// linear in y, and interpolating the corners' colours gives every pixel its colour. With TWO_AREAS, what the
// two-area fragment shader takes (below).
const char* const vertexShader = R"(
uniform mat3 transform;
uniform vec2 viewSize;
in vec2 position;
#if defined (VERTEX_GRADIENT)
uniform vec4 gradient;
uniform vec4 startColour;
uniform vec4 endColour;
out vec4 colour;
#elif defined (TWO_AREAS)
uniform vec4 startColour;
uniform vec4 endColour;
uniform vec4 secondStartColour;
uniform vec4 secondEndColour;
in vec2 curves;
in vec2 ramps;
out float userY;
out vec2 curveY;
out vec4 firstColour;
out vec4 secondColour;
#else
out vec2 pixel;
out float userY;
#endif
void main()
{
    vec3 p = transform * vec3 (position, 1.0);
#if defined (VERTEX_GRADIENT)
    float s = (position.y - gradient.x) * gradient.y;
    colour = mix (startColour, endColour, clamp ((s - 0.5 * gradient.z + 0.5 * gradient.w) / gradient.w, 0.0, 1.0));
#elif defined (TWO_AREAS)
    userY = position.y;
    curveY = curves;
    firstColour = mix (startColour, endColour, ramps.x);
    secondColour = mix (secondStartColour, secondEndColour, ramps.y);
#else
    pixel = p.xy;
    userY = position.y;
#endif
    gl_Position = vec4 (2.0 * p.x / viewSize.x - 1.0, 1.0 - 2.0 * p.y / viewSize.y, 0.0, 1.0);
}
)";

// NanoVG's linear gradient (a signed distance along the gradient over a feather of at least one unit) on
// premultiplied colours. With SOFT_SCISSOR, NanoVG's scissor too, its edges softened over the fringe width;
// without, the framebuffer's scissor test takes care of an upright one.
const char* const fragmentShader = R"(
uniform mat3 scissorMat;
uniform vec2 scissorExtent;
uniform vec2 scissorScale;
uniform vec4 gradient; // start y, direction (+1 or -1), length, feather
uniform vec4 startColour;
uniform vec4 endColour;
in vec2 pixel;
in float userY;
out vec4 outColour;
void main()
{
    float s = (userY - gradient.x) * gradient.y;
    float t = clamp ((s - 0.5 * gradient.z + 0.5 * gradient.w) / gradient.w, 0.0, 1.0);
    outColour = mix (startColour, endColour, t);
#ifdef SOFT_SCISSOR
    vec2 sc = abs ((scissorMat * vec3 (pixel, 1.0)).xy) - scissorExtent;
    sc = vec2 (0.5, 0.5) - sc * scissorScale;
    outColour *= clamp (sc.x, 0.0, 1.0) * clamp (sc.y, 0.0, 1.0);
#endif
}
)";

// Two areas in one pass (the vertex shader with TWO_AREAS): at each corner the two curves' heights at its x
// and the two gradients' colours at its y, carried on linearly beyond the ramps' ends. All four are linear
// across a triangle (its corners lie on the columns between two points of the curves, or the triangle lies
// below both curves), so each pixel gets its own exactly; the pixels inside an area lie within its ramp
// (fillTwoToEdge sees to that), where the carried-on colour is the gradient's. A pixel is inside an area when
// its centre lies below that area's curve (as the rasteriser covers a strip's pixels); the second area is
// blended over the first, as two passes would blend them.
const char* const twoAreasFragmentShader = R"(
in float userY;
in vec2 curveY;
in vec4 firstColour;
in vec4 secondColour;
out vec4 outColour;
void main()
{
    vec4 first = userY >= curveY.x ? firstColour : vec4 (0.0);
    vec4 second = userY >= curveY.y ? secondColour : vec4 (0.0);
    outColour = second + first * (1.0 - second.a);
}
)";

const char* const vertexColourFragmentShader = R"(
in vec4 colour;
out vec4 outColour;
void main()
{
    outColour = colour;
}
)";

/** A shader from its source in parts, as OpenGL joins them. */
GLuint compileShader (GLenum type, std::initializer_list<const char*> parts)
{
    const auto shader = glCreateShader (type);
    glShaderSource (shader, (GLsizei) parts.size(), parts.begin(), nullptr);
    glCompileShader (shader);
    GLint ok = GL_FALSE;
    glGetShaderiv (shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    glDeleteShader (shader);
    return 0;
}

void setPremultiplied (GLint location, juce::Colour c)
{
    const auto a = c.getFloatAlpha();
    glUniform4f (location, c.getFloatRed() * a, c.getFloatGreen() * a, c.getFloatBlue() * a, a);
}

/** NanoVG's 2 x 3 transform as a column-major 3 x 3 matrix. */
void setTransform (GLint location, const float* t)
{
    const GLfloat m[9] = { t[0], t[1], 0.0f, t[2], t[3], 0.0f, t[4], t[5], 1.0f };
    glUniformMatrix3fv (location, 1, GL_FALSE, m);
}

bool isAxisAligned (const float* t) noexcept
{
    return t[1] == 0.0f && t[2] == 0.0f && t[0] > 0.0f && t[3] > 0.0f;
}

/** The framebuffer pixels (left, top, right, bottom, rows from the top) whose centres lie inside an upright
    NanoVG scissor. */
std::array<int, 4> getUprightScissorBox (const float* scissorXform, const float* scissorExtent) noexcept
{
    return { juce::roundToInt (scissorXform[4] - scissorExtent[0] * scissorXform[0]),
             juce::roundToInt (scissorXform[5] - scissorExtent[1] * scissorXform[3]),
             juce::roundToInt (scissorXform[4] + scissorExtent[0] * scissorXform[0]),
             juce::roundToInt (scissorXform[5] + scissorExtent[1] * scissorXform[3]) };
}

/** Whether the current context clears a rectangle of a texture faster than a scissored glClear: a software
    rasteriser draws a scissored clear as a shaded quad, but fills a texture's rectangle as plain memory.
    Asked once per context. */
bool clearsTexturesDirectly()
{
    thread_local const juce::OpenGLContext* askedFor = nullptr;
    thread_local bool answer = false;
    const auto* context = juce::OpenGLContext::getCurrentContext();
    if (context == nullptr)
        return false;
    if (context != askedFor)
    {
        askedFor = context;
        GLint major = 0, minor = 0;
        glGetIntegerv (GL_MAJOR_VERSION, &major);
        glGetIntegerv (GL_MINOR_VERSION, &minor);
        answer = GLAreaFill::isSoftwareRasteriser()
                 && (major > 4 || (major == 4 && minor >= 4) || juce::OpenGLHelpers::isExtensionSupported ("GL_ARB_clear_texture"));
    }
    return answer;
}

/** The 2D texture level the draw framebuffer's first colour attachment is, and its size; texture 0 when it
    draws into something else (the window, a renderbuffer). */
struct ColourTarget
{
    GLuint texture = 0;
    GLint level = 0, width = 0, height = 0;
};

ColourTarget getColourTarget()
{
    ColourTarget target;
    GLint frameBuffer = 0, type = GL_NONE, name = 0, level = 0;
    glGetIntegerv (GL_DRAW_FRAMEBUFFER_BINDING, &frameBuffer);
    if (frameBuffer == 0)
        return target;
    glGetFramebufferAttachmentParameteriv (GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_TEXTURE)
        return target;
    glGetFramebufferAttachmentParameteriv (GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    glGetFramebufferAttachmentParameteriv (GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);

    // The framebuffers drawn here have 2D textures; the size is that level's.
    GLint bound = 0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture (GL_TEXTURE_2D, (GLuint) name);
    glGetTexLevelParameteriv (GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &target.width);
    glGetTexLevelParameteriv (GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &target.height);
    glBindTexture (GL_TEXTURE_2D, (GLuint) bound);
    target.texture = (GLuint) name;
    target.level = level;
    return target;
}
} // namespace

/** NanoVG's linear gradient along y: where its colour ramp lies, and the position along the ramp (0 at the
    start colour, 1 at the end, held beyond) at a height, unclamped. */
struct GLAreaFill::VerticalRamp
{
    VerticalRamp (float startY, float endY) noexcept
        : start (startY),
          length (std::abs (endY - startY)),
          direction (length > 0.0001f && endY < startY ? -1.0f : 1.0f),
          feather (juce::jmax (1.0f, length)) {}

    float at (float y) const noexcept { return ((y - start) * direction - 0.5f * length + 0.5f * feather) / feather; }

    float start, length, direction, feather;
};

GLAreaFill::GLAreaFill() = default;

GLAreaFill::~GLAreaFill() = default;

bool GLAreaFill::isSoftwareRasteriser()
{
    return isSoftwareRendererName (reinterpret_cast<const char*> (glGetString (GL_RENDERER)));
}

void GLAreaFill::flushNanoVG (NVGcontext* nvg)
{
    // NanoVG queues a frame's drawing and hands it to OpenGL at the frame's end; its back end can hand over
    // what is queued at any time without touching the paths, paints or state stack of the frame.
    if (auto* params = nvgInternalParams (nvg); params != nullptr && params->renderFlush != nullptr)
        params->renderFlush (params->userPtr);
}

bool GLAreaFill::Program::make (Kind kind)
{
    const auto* version = "#version 150 core\n";
    GLuint vs = 0, fs = 0;
    if (kind == twoAreas)
    {
        vs = compileShader (GL_VERTEX_SHADER, { version, "#define TWO_AREAS\n", vertexShader });
        fs = compileShader (GL_FRAGMENT_SHADER, { version, twoAreasFragmentShader });
    }
    else
    {
        vs = kind == vertexGradient ? compileShader (GL_VERTEX_SHADER, { version, "#define VERTEX_GRADIENT\n", vertexShader })
                                    : compileShader (GL_VERTEX_SHADER, { version, vertexShader });
        fs = kind == vertexGradient ? compileShader (GL_FRAGMENT_SHADER, { version, vertexColourFragmentShader })
                                    : compileShader (GL_FRAGMENT_SHADER, { version, kind == softScissor ? "#define SOFT_SCISSOR\n" : "", fragmentShader });
    }
    GLint linked = GL_FALSE;
    if (vs != 0 && fs != 0)
    {
        id = glCreateProgram();
        glAttachShader (id, vs);
        glAttachShader (id, fs);
        glBindAttribLocation (id, 0, "position");
        if (kind == twoAreas)
        {
            glBindAttribLocation (id, 1, "curves");
            glBindAttribLocation (id, 2, "ramps");
        }
        glLinkProgram (id);
        glGetProgramiv (id, GL_LINK_STATUS, &linked);
    }
    if (vs != 0)
        glDeleteShader (vs);
    if (fs != 0)
        glDeleteShader (fs);
    if (linked != GL_TRUE)
    {
        release();
        return false;
    }

    transform = glGetUniformLocation (id, "transform");
    viewSize = glGetUniformLocation (id, "viewSize");
    scissorMat = glGetUniformLocation (id, "scissorMat");
    scissorExtent = glGetUniformLocation (id, "scissorExtent");
    scissorScale = glGetUniformLocation (id, "scissorScale");
    gradient = glGetUniformLocation (id, "gradient");
    startColour = glGetUniformLocation (id, "startColour");
    endColour = glGetUniformLocation (id, "endColour");
    secondStartColour = glGetUniformLocation (id, "secondStartColour");
    secondEndColour = glGetUniformLocation (id, "secondEndColour");
    return true;
}

void GLAreaFill::Program::release()
{
    if (id != 0)
        glDeleteProgram (id);
    id = 0;
}

const GLAreaFill::Program* GLAreaFill::getProgram (Program::Kind kind)
{
    auto& program = programs[(size_t) kind];
    if (program.id == 0 && ! program.failed && ! program.make (kind))
        program.failed = true;
    return program.id != 0 ? &program : nullptr;
}

bool GLAreaFill::makeObjects()
{
    if (vertexArray != 0)
        return true;

    glGenVertexArrays (1, &vertexArray);
    glGenBuffers (1, &vertexBuffer);
    glBindVertexArray (vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glEnableVertexAttribArray (0);
    glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, (GLsizei) (2 * sizeof (float)), nullptr);

    // Two areas' corners: position, the curves' heights, the ramps' positions.
    glGenVertexArrays (1, &twoAreasVertexArray);
    glGenBuffers (1, &twoAreasVertexBuffer);
    glBindVertexArray (twoAreasVertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, twoAreasVertexBuffer);
    constexpr auto stride = (GLsizei) (floatsPerTwoAreasCorner * sizeof (float));
    for (GLuint attribute = 0; attribute < 3; ++attribute)
    {
        glEnableVertexAttribArray (attribute);
        glVertexAttribPointer (attribute, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*> (2 * attribute * sizeof (float)));
    }
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    return true;
}

void GLAreaFill::splitIntoBlocks (float edgeY, float blockWidth)
{
    // The strip's columns are a few pixels wide and as tall as the area; a software rasteriser shades such
    // slivers at a fraction of its speed. So the columns are taken in blocks about blockWidth wide: below the
    // block's point nearest the edge the area is one rectangle, and only the slivers between that level and
    // the curve stay thin. The pieces share their edges exactly, so they cover the strip's pixels once each.
    triangles.clear();
    const auto numPoints = vertices.size() / 4;
    const auto x = [this] (size_t i) { return vertices[4 * i]; };
    const auto y = [this] (size_t i) { return vertices[4 * i + 1]; };
    const auto quad = [this] (float xa, float ya, float xb, float yb, float xaFoot, float yaFoot, float xbFoot, float ybFoot) {
        triangles.insert (triangles.end(), { xa, ya, xb, yb, xaFoot, yaFoot, xb, yb, xbFoot, ybFoot, xaFoot, yaFoot });
    };

    for (size_t a = 0; a + 1 < numPoints;)
    {
        auto b = a + 1;
        while (b + 1 < numPoints && x (b + 1) - x (a) <= blockWidth)
            ++b;

        // The level nearest the edge that no part of the block's curve passes; none when the curve crosses the edge.
        bool above = true, below = true;
        float lowest = y (a), highest = y (a);
        for (auto i = a; i <= b; ++i)
        {
            above = above && y (i) <= edgeY;
            below = below && y (i) >= edgeY;
            lowest = juce::jmax (lowest, y (i));
            highest = juce::jmin (highest, y (i));
        }
        const auto level = above && ! below ? lowest : (below && ! above ? highest : edgeY);

        for (auto i = a; i < b; ++i)
            quad (x (i), y (i), x (i + 1), y (i + 1), x (i), level, x (i + 1), level);
        if (level != edgeY)
            quad (x (a), level, x (b), level, x (a), edgeY, x (b), edgeY);
        a = b;
    }
}

bool GLAreaFill::areTrianglesWithinRamp (const VerticalRamp& ramp) const noexcept
{
    // The shaders' t runs from 0 to 1 along the ramp; beyond, it is held.
    const auto slack = 1.0e-4f;
    for (size_t i = 1; i < triangles.size(); i += 2)
    {
        const auto t = ramp.at (triangles[i]);
        if (t < -slack || t > 1.0f + slack)
            return false;
    }
    return true;
}

void GLAreaFill::release()
{
    if (vertexBuffer != 0)
        glDeleteBuffers (1, &vertexBuffer);
    if (vertexArray != 0)
        glDeleteVertexArrays (1, &vertexArray);
    if (twoAreasVertexBuffer != 0)
        glDeleteBuffers (1, &twoAreasVertexBuffer);
    if (twoAreasVertexArray != 0)
        glDeleteVertexArrays (1, &twoAreasVertexArray);
    for (auto& program : programs)
    {
        program.release();
        program.failed = false;
    }
    vertexBuffer = vertexArray = twoAreasVertexBuffer = twoAreasVertexArray = 0;
}

bool GLAreaFill::fillToEdge (NVGcontext* nvg, const juce::Path& path, float edgeY,
                             float gradientStartY, juce::Colour startColour, float gradientEndY, juce::Colour endColour)
{
    if (nvg == nullptr)
        return false;

    // Beyond the end of its gradient a fill whose end colour is clear shows nothing (NanoVG's gradient holds
    // the end colour from where its feathered ramp reaches it): the strip stops there. Where the curve runs
    // past that line, the strip between them is as clear.
    const VerticalRamp ramp { gradientStartY, gradientEndY };
    auto footY = edgeY;
    if (endColour.getAlpha() == 0)
    {
        const auto clearFrom = gradientStartY + ramp.direction * 0.5f * (ramp.length + ramp.feather);
        if (ramp.direction * (edgeY - clearFrom) > 0.0f)
            footY = clearFrom;
    }

    // The strip: for each point of the curve, the point and its foot.
    if (! flattenCurve (path, edgeY))
        return false;
    if (curve.size() < 4)
        return true; // a single point covers nothing
    vertices.clear();
    for (size_t i = 0; i < curve.size(); i += 2)
        vertices.insert (vertices.end(), { curve[i], curve[i + 1], curve[i], footY });
    if (! makeObjects())
        return false;

    flushNanoVG (nvg);

    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    float transform[6] = {};
    nvgCurrentTransform (nvg, transform);
    splitIntoBlocks (footY, blockPixels / juce::jmax (1.0e-3f, std::hypot (transform[0], transform[1])));
    float scissorXform[6] = {}, scissorExtent[2] = {};
    const bool scissored = orvixNvgCurrentScissor (nvg, scissorXform, scissorExtent) != 0
                           && scissorExtent[0] >= -0.5f && scissorExtent[1] >= -0.5f;

    // An axis-aligned scissor is the framebuffer's scissor test: the pixels whose centres lie inside it, which
    // is what NanoVG's softened scissor gives wherever its edges fall on whole pixels (one column or row of
    // partly covered pixels at an edge otherwise), and every pixel is spared the arithmetic of the soft one.
    const bool plain = ! scissored || isAxisAligned (scissorXform);
    const Program* program = nullptr;
    if (plain && areTrianglesWithinRamp (ramp))
        program = getProgram (Program::vertexGradient);
    if (program == nullptr)
        program = getProgram (plain ? Program::plainScissor : Program::softScissor);
    if (program == nullptr)
        return false;
    const auto& p = *program;
    glUseProgram (p.id);
    setTransform (p.transform, transform);
    glUniform2f (p.viewSize, (float) viewport[2], (float) viewport[3]);
    glDisable (GL_SCISSOR_TEST);
    if (scissored && plain && ! enableUprightScissor (scissorXform, scissorExtent, viewport))
    {
        glUseProgram (0);
        return true; // nothing of it is inside the scissor
    }
    else if (scissored)
    {
        float inverse[6] = {};
        nvgTransformInverse (inverse, scissorXform);
        setTransform (p.scissorMat, inverse);
        glUniform2f (p.scissorExtent, scissorExtent[0], scissorExtent[1]);
        const auto fringe = orvixNvgFringeWidth (nvg);
        glUniform2f (p.scissorScale,
                     std::sqrt (scissorXform[0] * scissorXform[0] + scissorXform[2] * scissorXform[2]) / fringe,
                     std::sqrt (scissorXform[1] * scissorXform[1] + scissorXform[3] * scissorXform[3]) / fringe);
    }

    glUniform4f (p.gradient, ramp.start, ramp.direction, ramp.length, ramp.feather);
    setPremultiplied (p.startColour, startColour);
    setPremultiplied (p.endColour, endColour);
    drawTriangles (vertexArray, vertexBuffer, 2);
    return true;
}

bool GLAreaFill::flattenCurve (const juce::Path& path, float edgeY)
{
    curve.clear();
    float lastX = 0.0f;
    for (juce::PathFlatteningIterator it (path, {}, 0.25f); it.next();)
    {
        if (it.subPathIndex == 0 && ! curve.empty()) // the iterator counts segments within a sub-path
            return false;
        if (it.closesSubPath)
        {
            // A path closed along the edge encloses the same area; one closed any other way does not.
            if (std::abs (it.y1 - edgeY) > 0.5f || std::abs (it.y2 - edgeY) > 0.5f)
                return false;
            continue;
        }
        if (curve.empty())
        {
            curve.insert (curve.end(), { it.x1, it.y1 });
            lastX = it.x1;
        }
        if (it.x2 < lastX - 0.01f) // runs back: not an area under a curve
            return false;
        lastX = juce::jmax (lastX, it.x2);
        curve.insert (curve.end(), { lastX, it.y2 });
    }
    return true;
}

bool GLAreaFill::enableUprightScissor (const float* scissorXform, const float* scissorExtent, const int* viewport)
{
    const auto box = getUprightScissorBox (scissorXform, scissorExtent);
    if (box[2] <= box[0] || box[3] <= box[1])
        return false;
    glEnable (GL_SCISSOR_TEST);
    glScissor (viewport[0] + box[0], viewport[1] + viewport[3] - box[3], box[2] - box[0], box[3] - box[1]); // OpenGL counts rows from the bottom
    return true;
}

void GLAreaFill::drawTriangles (unsigned int array, unsigned int buffer, int floatsPerCorner)
{
    glDisable (GL_CULL_FACE);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_STENCIL_TEST);
    glEnable (GL_BLEND);
    glBlendFuncSeparate (GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // NanoVG's source-over
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glBindVertexArray (array);
    glBindBuffer (GL_ARRAY_BUFFER, buffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (triangles.size() * sizeof (float)), triangles.data(), GL_STREAM_DRAW);
    glDrawArrays (GL_TRIANGLES, 0, (GLsizei) (triangles.size() / (size_t) floatsPerCorner));
    glDisable (GL_SCISSOR_TEST); // NanoVG draws with it off
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glUseProgram (0);
}

bool GLAreaFill::fillTwoToEdge (NVGcontext* nvg, const juce::Path& first, const Gradient& firstGradient,
                                const juce::Path& second, const Gradient& secondGradient, float edgeY)
{
    if (nvg == nullptr)
        return false;

    // The curves, as pairs of heights at the points' common x; both above the edge (or on it).
    if (! flattenCurve (first, edgeY))
        return false;
    std::swap (firstCurve, curve);
    if (! flattenCurve (second, edgeY) || curve.size() != firstCurve.size() || curve.size() < 4)
        return false;
    bool anyBelowEdge = false;
    for (size_t i = 0; i < curve.size(); i += 2)
    {
        if (std::abs (curve[i] - firstCurve[i]) > 0.01f)
            return false;
        anyBelowEdge = anyBelowEdge || firstCurve[i + 1] > edgeY || curve[i + 1] > edgeY;
    }

    float transform[6] = {}, scissorXform[6] = {}, scissorExtent[2] = {};
    nvgCurrentTransform (nvg, transform);
    const bool scissored = orvixNvgCurrentScissor (nvg, scissorXform, scissorExtent) != 0
                           && scissorExtent[0] >= -0.5f && scissorExtent[1] >= -0.5f;
    if (! isAxisAligned (transform) || (scissored && ! isAxisAligned (scissorXform)))
        return false;
    // Every pixel inside an area lies between its curve's highest point and the edge: there its ramp must run.
    const VerticalRamp firstRamp { firstGradient.startY, firstGradient.endY }, secondRamp { secondGradient.startY, secondGradient.endY };
    const auto withinRamp = [edgeY] (const VerticalRamp& ramp, const std::vector<float>& points) {
        auto top = edgeY;
        for (size_t i = 1; i < points.size(); i += 2)
            top = juce::jmin (top, points[i]);
        const auto slack = 1.0e-3f;
        return juce::jmin (ramp.at (top), ramp.at (edgeY)) >= -slack && juce::jmax (ramp.at (top), ramp.at (edgeY)) <= 1.0f + slack;
    };
    if (! withinRamp (firstRamp, firstCurve) || ! withinRamp (secondRamp, curve))
        return false;
    if (anyBelowEdge)
    {
        // Where a curve runs below the edge its area lies beyond the edge: fine when the scissor ends there.
        if (! scissored || (float) getUprightScissorBox (scissorXform, scissorExtent)[3] > edgeY * transform[3] + transform[5] + 0.5f)
            return false;
        holdCurvesOnEdge (edgeY);
    }
    if (! makeObjects())
        return false;
    const auto* program = getProgram (Program::twoAreas);
    if (program == nullptr)
        return false;

    flushNanoVG (nvg);
    splitTwoIntoBlocks (firstRamp, secondRamp, edgeY, blockPixels / transform[0]);

    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const auto& p = *program;
    glUseProgram (p.id);
    setTransform (p.transform, transform);
    glUniform2f (p.viewSize, (float) viewport[2], (float) viewport[3]);
    glDisable (GL_SCISSOR_TEST);
    if (scissored && ! enableUprightScissor (scissorXform, scissorExtent, viewport))
    {
        glUseProgram (0);
        return true; // nothing of them is inside the scissor
    }
    setPremultiplied (p.startColour, firstGradient.startColour);
    setPremultiplied (p.endColour, firstGradient.endColour);
    setPremultiplied (p.secondStartColour, secondGradient.startColour);
    setPremultiplied (p.secondEndColour, secondGradient.endColour);
    drawTriangles (twoAreasVertexArray, twoAreasVertexBuffer, floatsPerTwoAreasCorner);
    return true;
}

void GLAreaFill::holdCurvesOnEdge (float edgeY)
{
    // Each segment crossing the edge is cut where it crosses (in both curves, at the same x), and every point
    // below the edge is then raised onto it: the parts below cover nothing, the parts above stay as they were.
    cutFirst.clear();
    cutSecond.clear();
    for (size_t i = 0; i < curve.size(); i += 2)
    {
        if (i > 0)
        {
            const auto x0 = curve[i - 2], x1 = curve[i];
            const auto a0 = firstCurve[i - 1], a1 = firstCurve[i + 1], b0 = curve[i - 1], b1 = curve[i + 1];
            std::array<float, 2> cuts {};
            size_t numCuts = 0;
            for (const auto& [y0, y1] : { std::pair (a0, a1), std::pair (b0, b1) })
                if ((y0 - edgeY) * (y1 - edgeY) < 0.0f)
                    cuts[numCuts++] = (edgeY - y0) / (y1 - y0);
            if (numCuts == 2 && cuts[1] < cuts[0])
                std::swap (cuts[0], cuts[1]);
            for (size_t c = 0; c < numCuts; ++c)
            {
                const auto t = cuts[c];
                const auto x = x0 + t * (x1 - x0);
                cutFirst.insert (cutFirst.end(), { x, a0 + t * (a1 - a0) });
                cutSecond.insert (cutSecond.end(), { x, b0 + t * (b1 - b0) });
            }
        }
        cutFirst.insert (cutFirst.end(), { curve[i], firstCurve[i + 1] });
        cutSecond.insert (cutSecond.end(), { curve[i], curve[i + 1] });
    }
    for (size_t i = 1; i < cutFirst.size(); i += 2)
    {
        cutFirst[i] = juce::jmin (cutFirst[i], edgeY);
        cutSecond[i] = juce::jmin (cutSecond[i], edgeY);
    }
    std::swap (firstCurve, cutFirst);
    std::swap (curve, cutSecond);
}

void GLAreaFill::splitTwoIntoBlocks (const VerticalRamp& firstRamp,
                                     const VerticalRamp& secondRamp, float edgeY, float blockWidth)
{
    // As splitIntoBlocks, for the area under the higher of the two curves: in each block of columns, the
    // rectangle below the lowest point of either curve lies inside both areas, and the slivers above it run
    // from the higher curve's points down to it. Between two points the higher curve may bend where the
    // curves cross; the straight line between its points then runs above it, and the pixels between are
    // inside neither area (clear). Each corner carries both curves' heights at its x.
    triangles.clear();
    const auto numPoints = curve.size() / 2;
    const auto x = [this] (size_t i) { return curve[2 * i]; };
    const auto firstY = [this] (size_t i) { return firstCurve[2 * i + 1]; };
    const auto secondY = [this] (size_t i) { return curve[2 * i + 1]; };
    const auto corner = [&] (float cx, float cy, float curveFirst, float curveSecond) {
        triangles.insert (triangles.end(), { cx, cy, curveFirst, curveSecond, firstRamp.at (cy), secondRamp.at (cy) });
    };
    // A quad of corners at xa and xb, from the tops down to the feet; the curves' heights at xa and xb.
    const auto quad = [&] (float xa, float yaTop, float yaFoot, float xb, float ybTop, float ybFoot,
                           float firstA, float secondA, float firstB, float secondB) {
        corner (xa, yaTop, firstA, secondA);
        corner (xb, ybTop, firstB, secondB);
        corner (xa, yaFoot, firstA, secondA);
        corner (xb, ybTop, firstB, secondB);
        corner (xb, ybFoot, firstB, secondB);
        corner (xa, yaFoot, firstA, secondA);
    };

    for (size_t a = 0; a + 1 < numPoints;)
    {
        auto b = a + 1;
        while (b + 1 < numPoints && x (b + 1) - x (a) <= blockWidth)
            ++b;

        auto level = juce::jmax (firstY (a), secondY (a));
        for (auto i = a + 1; i <= b; ++i)
            level = juce::jmax (level, firstY (i), secondY (i));

        for (auto i = a; i < b; ++i)
            quad (x (i), juce::jmin (firstY (i), secondY (i)), level, x (i + 1), juce::jmin (firstY (i + 1), secondY (i + 1)), level,
                  firstY (i), secondY (i), firstY (i + 1), secondY (i + 1));
        if (level < edgeY) // below both curves everywhere: no curve to test
            quad (x (a), level, edgeY, x (b), level, edgeY, level, level, level, level);
        a = b;
    }
}

void GLAreaFill::clearRect (NVGcontext* nvg, juce::Rectangle<float> area, juce::Colour colour)
{
    clearRect (nvg, area, colour, {});
}

void GLAreaFill::clearRect (NVGcontext* nvg, juce::Rectangle<float> area, juce::Colour colour, juce::Rectangle<int> hole)
{
    if (nvg == nullptr || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    float t[6] = {};
    nvgCurrentTransform (nvg, t);
    float scissorXform[6] = {}, scissorExtent[2] = {};
    const bool scissored = orvixNvgCurrentScissor (nvg, scissorXform, scissorExtent) != 0;
    if (! colour.isOpaque() || ! isAxisAligned (t) || (scissored && ! isAxisAligned (scissorXform)))
    {
        juce::fillRectGL (nvg, area, colour);
        return;
    }

    // The framebuffer's pixels whose centres lie inside the rectangle and the scissor.
    auto left = area.getX() * t[0] + t[4], right = area.getRight() * t[0] + t[4];
    auto top = area.getY() * t[3] + t[5], bottom = area.getBottom() * t[3] + t[5];
    if (scissored)
    {
        left = juce::jmax (left, scissorXform[4] - scissorExtent[0] * scissorXform[0]);
        right = juce::jmin (right, scissorXform[4] + scissorExtent[0] * scissorXform[0]);
        top = juce::jmax (top, scissorXform[5] - scissorExtent[1] * scissorXform[3]);
        bottom = juce::jmin (bottom, scissorXform[5] + scissorExtent[1] * scissorXform[3]);
    }
    const auto x0 = juce::roundToInt (left), x1 = juce::roundToInt (right);
    const auto y0 = juce::roundToInt (top), y1 = juce::roundToInt (bottom);
    if (x1 <= x0 || y1 <= y0)
        return;

    flushNanoVG (nvg);

    juce::RectangleList<int> places (juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1, y1));
    places.subtract (hole);
    clearPlaces (places, colour);
}

void GLAreaFill::clearPlaces (const juce::RectangleList<int>& places, juce::Colour colour)
{
    if (places.isEmpty())
        return;

    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);

    if (clearsTexturesDirectly())
    {
        if (const auto target = getColourTarget(); target.texture != 0)
        {
            // In the texture's rows, counted from the bottom as the framebuffer's are, and within it, as a
            // scissored clear keeps within the framebuffer.
            const juce::Rectangle<int> inTexture (target.width, target.height);
            const juce::uint8 bgra[] = { colour.getBlue(), colour.getGreen(), colour.getRed(), 0xff };
            for (const auto& place : places)
            {
                const auto r = juce::Rectangle<int> (viewport[0] + place.getX(), viewport[1] + viewport[3] - place.getBottom(),
                                                     place.getWidth(), place.getHeight())
                                   .getIntersection (inTexture);
                if (! r.isEmpty())
                    glClearTexSubImage (target.texture, target.level, r.getX(), r.getY(), 0, r.getWidth(), r.getHeight(), 1,
                                        GL_BGRA, GL_UNSIGNED_BYTE, bgra);
            }
            return;
        }
    }

    GLfloat previousClear[4] = {};
    glGetFloatv (GL_COLOR_CLEAR_VALUE, previousClear);
    glEnable (GL_SCISSOR_TEST);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), 1.0f);
    for (const auto& r : places)
    {
        glScissor (viewport[0] + r.getX(), viewport[1] + viewport[3] - r.getBottom(), r.getWidth(), r.getHeight()); // OpenGL counts rows from the bottom
        glClear (GL_COLOR_BUFFER_BIT);
    }
    glDisable (GL_SCISSOR_TEST);
    glClearColor (previousClear[0], previousClear[1], previousClear[2], previousClear[3]);
}
} // namespace cmn
