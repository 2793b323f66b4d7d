#include "GLAreaFill.h"

#include "NanoVGDrawing.h"
#include "OpenGLDriverAhead.h"
#include "nanovg/NanoVGScissor.h"

#include <juce_opengl/juce_opengl.h>

#include <cmath>
#include <initializer_list>

using namespace juce::gl;

namespace cmn
{
namespace
{
// Positions arrive in the view's own coordinates and go through NanoVG's current transform to the
// framebuffer's pixels, then to clip space the way NanoVG's own vertex shader maps them. With
// VERTEX_GRADIENT, the gradient's colour at the corner, for triangles within its ramp: there the colour is
// linear in y, and interpolating the corners' colours gives every pixel its colour.
const char* const vertexShader = R"(
uniform mat3 transform;
uniform vec2 viewSize;
in vec2 position;
#ifdef VERTEX_GRADIENT
uniform vec4 gradient;
uniform vec4 startColour;
uniform vec4 endColour;
out vec4 colour;
#else
out vec2 pixel;
out float userY;
#endif
void main()
{
    vec3 p = transform * vec3 (position, 1.0);
#ifdef VERTEX_GRADIENT
    float s = (position.y - gradient.x) * gradient.y;
    colour = mix (startColour, endColour, clamp ((s - 0.5 * gradient.z + 0.5 * gradient.w) / gradient.w, 0.0, 1.0));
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
    const auto vs = kind == vertexGradient ? compileShader (GL_VERTEX_SHADER, { version, "#define VERTEX_GRADIENT\n", vertexShader })
                                           : compileShader (GL_VERTEX_SHADER, { version, vertexShader });
    const auto fs = kind == vertexGradient ? compileShader (GL_FRAGMENT_SHADER, { version, vertexColourFragmentShader })
                                           : compileShader (GL_FRAGMENT_SHADER, { version, kind == softScissor ? "#define SOFT_SCISSOR\n" : "", fragmentShader });
    GLint linked = GL_FALSE;
    if (vs != 0 && fs != 0)
    {
        id = glCreateProgram();
        glAttachShader (id, vs);
        glAttachShader (id, fs);
        glBindAttribLocation (id, 0, "position");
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

bool GLAreaFill::areTrianglesWithinRamp (float startY, float direction, float length, float feather) const noexcept
{
    // The shaders' t, (s - length / 2 + feather / 2) / feather with s the distance along the gradient, runs from
    // 0 to 1 while s does from (length - feather) / 2 to (length + feather) / 2; beyond, it is held.
    const auto lowest = 0.5f * (length - feather), highest = 0.5f * (length + feather);
    const auto slack = 1.0e-4f * feather;
    for (size_t i = 1; i < triangles.size(); i += 2)
    {
        const auto s = (triangles[i] - startY) * direction;
        if (s < lowest - slack || s > highest + slack)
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
    for (auto& program : programs)
    {
        program.release();
        program.failed = false;
    }
    vertexBuffer = vertexArray = 0;
}

bool GLAreaFill::fillToEdge (NVGcontext* nvg, const juce::Path& path, float edgeY,
                             float gradientStartY, juce::Colour startColour, float gradientEndY, juce::Colour endColour)
{
    if (nvg == nullptr)
        return false;

    // Beyond the end of its gradient a fill whose end colour is clear shows nothing (NanoVG's gradient holds
    // the end colour from where its feathered ramp reaches it): the strip stops there. Where the curve runs
    // past that line, the strip between them is as clear.
    const auto length = std::abs (gradientEndY - gradientStartY);
    const auto direction = length > 0.0001f && gradientEndY < gradientStartY ? -1.0f : 1.0f;
    const auto feather = juce::jmax (1.0f, length);
    auto footY = edgeY;
    if (endColour.getAlpha() == 0)
    {
        const auto clearFrom = gradientStartY + direction * 0.5f * (length + feather);
        if (direction * (edgeY - clearFrom) > 0.0f)
            footY = clearFrom;
    }

    // The strip: for each point of the curve, the point and its foot.
    vertices.clear();
    float lastX = 0.0f;
    bool first = true;
    for (juce::PathFlatteningIterator it (path, {}, 0.25f); it.next();)
    {
        if (it.subPathIndex == 0 && ! first) // the iterator counts segments within a sub-path
            return false;
        if (it.closesSubPath)
        {
            // A path closed along the edge encloses the same area; one closed any other way does not.
            if (std::abs (it.y1 - edgeY) > 0.5f || std::abs (it.y2 - edgeY) > 0.5f)
                return false;
            continue;
        }
        if (first)
        {
            vertices.insert (vertices.end(), { it.x1, it.y1, it.x1, footY });
            lastX = it.x1;
            first = false;
        }
        if (it.x2 < lastX - 0.01f) // runs back: not an area under a curve
            return false;
        lastX = juce::jmax (lastX, it.x2);
        vertices.insert (vertices.end(), { lastX, it.y2, lastX, footY });
    }
    if (vertices.size() < 8)
        return ! first; // a single point covers nothing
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
    if (plain && areTrianglesWithinRamp (gradientStartY, direction, length, feather))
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
    if (scissored && plain)
    {
        const auto x0 = juce::roundToInt (scissorXform[4] - scissorExtent[0] * scissorXform[0]);
        const auto x1 = juce::roundToInt (scissorXform[4] + scissorExtent[0] * scissorXform[0]);
        const auto y0 = juce::roundToInt (scissorXform[5] - scissorExtent[1] * scissorXform[3]);
        const auto y1 = juce::roundToInt (scissorXform[5] + scissorExtent[1] * scissorXform[3]);
        if (x1 <= x0 || y1 <= y0)
        {
            glUseProgram (0);
            return true; // nothing of it is inside the scissor
        }
        glEnable (GL_SCISSOR_TEST);
        glScissor (viewport[0] + x0, viewport[1] + viewport[3] - y1, x1 - x0, y1 - y0); // OpenGL counts rows from the bottom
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

    glUniform4f (p.gradient, gradientStartY, direction, length, feather);
    setPremultiplied (p.startColour, startColour);
    setPremultiplied (p.endColour, endColour);

    glDisable (GL_CULL_FACE);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_STENCIL_TEST);
    glEnable (GL_BLEND);
    glBlendFuncSeparate (GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // NanoVG's source-over
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glBindVertexArray (vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (triangles.size() * sizeof (float)), triangles.data(), GL_STREAM_DRAW);
    glDrawArrays (GL_TRIANGLES, 0, (GLsizei) (triangles.size() / 2));
    glDisable (GL_SCISSOR_TEST); // NanoVG draws with it off
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glUseProgram (0);
    return true;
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
