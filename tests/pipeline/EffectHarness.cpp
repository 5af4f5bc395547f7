/*
 * Provides the GPU harness that the pipeline tests share: picture painters that take rows counted
 * from the bottom as GL does, readbacks of a render target's pixels, and a fixture that owns one
 * GL context, a host framebuffer, an input texture and one effect instance. SetUp makes the
 * context before the effect. Each frame uploads the picture, binds the host framebuffer and calls
 * ProcessOpenGL. GL debug messages are turned into test failures both after each frame and when
 * the effect is released. expectChannel compares one channel of a float readback against an
 * expected function, within a tolerance that depends on the expected value.
 */
#include "EffectHarness.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace orin::pipetest {

// texelAt is called with a GL row, where 0 is the bottom row, and the result is stored at image
// row height - 1 - glRow; with a height of 540, glRow 0 lands in image row 539.
media::Image paintPicture(int width, int height, const std::function<Rgba8(int x, int glRow)>& texelAt) {
    media::Image image(std::uint32_t(width), std::uint32_t(height), /*premultiplied=*/true);
    for (int glRow = 0; glRow < height; ++glRow) {
        const std::uint32_t topRow = std::uint32_t(height - 1 - glRow);  // Image keeps the top row first
        for (int x = 0; x < width; ++x) {
            const Rgba8 texel = texelAt(x, glRow);
            std::uint8_t* out = image.at(std::uint32_t(x), topRow);
            out[0] = texel.r;
            out[1] = texel.g;
            out[2] = texel.b;
            out[3] = texel.a;
        }
    }
    return image;
}

media::Image uniformPicture(Rgba8 texel, int width, int height) {
    return paintPicture(width, height, [texel](int, int) { return texel; });
}

// Centre and radius are in input texels, with y counted up from the bottom. A texel is inside when
// its centre (x + 0.5, y + 0.5) lies within the radius, boundary included; with centre x 300,
// texel 299 has dx = -0.5.
media::Image disc(double centreX, double centreY, double radius, Rgba8 inside, int width, int height) {
    return paintPicture(width, height, [=](int x, int y) {
        const double dx = x + 0.5 - centreX, dy = y + 0.5 - centreY;
        return dx * dx + dy * dy <= radius * radius ? inside : kClear;
    });
}

namespace {

// The buffer holds width × height × 4 components. The caller's read framebuffer binding is saved
// and restored, so a readback between frames leaves the binding a pass or the harness set. Rows
// arrive bottom row first, as glReadPixels returns them.
template <typename T>
Readback<T> readTarget(const ffgl::RenderTarget& target, GLenum type) {
    Readback<T> readback;
    readback.width = target.width();
    readback.height = target.height();
    readback.values.resize(std::size_t(readback.width) * readback.height * 4);
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, readback.width, readback.height, GL_RGBA, type, readback.values.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    return readback;
}

}  // namespace

Readback<float> readFloats(const ffgl::RenderTarget& target) { return readTarget<float>(target, GL_FLOAT); }

Readback<std::uint8_t> readBytes(const ffgl::RenderTarget& target) {
    return readTarget<std::uint8_t>(target, GL_UNSIGNED_BYTE);
}

// The context is created first because startFreshEffect calls InitGL and the glDebug log through
// it.
void EffectHarness::SetUp() {
    gl_ = host::GLContext::create();
    startFreshEffect();
}

// The effect is released while the context still exists, since DeInitGL issues GL calls. The input
// texture and the host target follow, and the context goes last.
void EffectHarness::TearDown() {
    releaseEffect();
    input_.reset();
    hostTarget_.reset();
    gl_.reset();
}

// The viewport goes back to the default size on every call. The host target is reused only when
// its size already matches, so after resizeViewport(160, 90) a new one is made. If the InitGL
// assertion fails, the function returns with glReady_ still false, and the next release skips
// DeInitGL.
void EffectHarness::startFreshEffect() {
    releaseEffect();
    viewport_ = ffgl::FFGLViewportStruct{0, 0, kViewportWidth, kViewportHeight};
    if (!hostTarget_ || hostTarget_->width() != viewport_.width || hostTarget_->height() != viewport_.height)
        hostTarget_ = std::make_unique<host::HostFramebuffer>(viewport_.width, viewport_.height);
    effect_ = std::make_unique<Tarn_Petalfall>();
    ASSERT_EQ(effect_->InitGL(viewport_), ffgl::FF_SUCCESS);
    glReady_ = true;
}

// DeInitGL runs only after an InitGL that succeeded. GL errors logged up to this point, the
// release's own included, become failures. The log is then cleared so the next effect starts with
// an empty one.
void EffectHarness::releaseEffect() {
    if (glReady_) effect_->DeInitGL();
    glReady_ = false;
    effect_.reset();
    if (gl_) {
        for (const std::string& error : gl_->debugLog().errorTexts()) ADD_FAILURE() << "GL error: " << error;
        gl_->debugLog().clear();
    }
}

// The same effect object is kept, so its parameters and state outside GL, such as the debris frame
// counter, survive. Only its GL resources are released and made again.
void EffectHarness::reinitialiseGL() {
    ASSERT_TRUE(glReady_);
    effect_->DeInitGL();
    glReady_ = false;
    ASSERT_EQ(effect_->InitGL(viewport_), ffgl::FF_SUCCESS);
    glReady_ = true;
}

void EffectHarness::setParameter(const std::string& name, float value) {
    const int index = effect_->findParameter(name);
    ASSERT_GE(index, 0) << name << " is not registered";
    ASSERT_TRUE(effect_->setParameterValue(std::uint32_t(index), value)) << name << " = " << value;
}

// Returns true only when the effect answered FF_SUCCESS and the frame logged no GL error. Both
// kinds of problem also record a failure.
bool EffectHarness::runFrame(const media::Image& picture, double seconds, std::uint32_t padding) {
    bool glClean = true;
    const ffgl::FFResult result = submitFrame(picture, seconds, padding, glClean);
    if (result != ffgl::FF_SUCCESS) ADD_FAILURE() << "PROCESS_OPENGL at t = " << seconds << " answered " << result;
    return result == ffgl::FF_SUCCESS && glClean;
}

// Used where a failure answer is expected: the result is not reported as a failure, though GL
// errors still are, inside submitFrame.
ffgl::FFResult EffectHarness::processFrame(const media::Image& picture, double seconds, std::uint32_t padding) {
    bool glClean = true;
    return submitFrame(picture, seconds, padding, glClean);
}

// The input texture is reused when the picture's size, plus the same padding on each axis, matches
// its visible and hardware sizes. Any other picture or padding makes a new texture.
ffgl::FFResult EffectHarness::submitFrame(const media::Image& picture, double seconds, std::uint32_t padding,
                                          bool& glClean) {
    if (input_ && input_->width() == picture.width && input_->height() == picture.height &&
        input_->hardwareWidth() == picture.width + padding && input_->hardwareHeight() == picture.height + padding)
        input_->update(picture);
    else
        input_.emplace(host::InputTexture::fromImage(picture, padding, padding));

    ffgl::FFGLTextureStruct texture = input_->description();
    ffgl::FFGLTextureStruct* textures[] = {&texture};
    effect_->SetTime(seconds);
    // The host framebuffer is bound and the viewport set as a host would, and the same framebuffer
    // is named in ProcessOpenGLStruct. Afterwards it is unbound, so a readback starts from the
    // default binding.
    glBindFramebuffer(GL_FRAMEBUFFER, hostTarget_->framebuffer());
    glViewport(0, 0, GLsizei(viewport_.width), GLsizei(viewport_.height));
    const ffgl::FFResult result =
        effect_->ProcessOpenGL(ffgl::ProcessOpenGLStruct{1, textures, hostTarget_->framebuffer()});
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    for (const std::string& error : gl_->debugLog().errorTexts()) {
        ADD_FAILURE() << "frame at t = " << seconds << ": " << error;
        glClean = false;
    }
    gl_->debugLog().clear();
    return result;
}

// The effect is told the new size first, then the host framebuffer is remade at that size.
// startFreshEffect later puts back the default size.
void EffectHarness::resizeViewport(std::uint32_t width, std::uint32_t height) {
    viewport_ = ffgl::FFGLViewportStruct{0, 0, width, height};
    ASSERT_EQ(effect_->Resize(viewport_), ffgl::FF_SUCCESS);
    hostTarget_ = std::make_unique<host::HostFramebuffer>(width, height);
}

// The tolerance is computed from each expected value, so callers can allow relative error. The
// largest difference is tracked over every texel, matching ones included, and only the first five
// mismatches are listed.
void expectChannel(const Readback<float>& field, int channel, const std::function<double(int x, int y)>& expected,
                   const std::function<double(double)>& tolerance, const std::string& what) {
    constexpr int kReported = 5;
    int mismatches = 0;
    double largest = 0.0;
    std::ostringstream first;
    for (int y = 0; y < field.height; ++y) {
        for (int x = 0; x < field.width; ++x) {
            const double want = expected(x, y);
            const double got = field.at(x, y, channel);
            largest = std::max(largest, std::abs(got - want));
            if (std::abs(got - want) <= tolerance(want)) continue;
            if (mismatches++ < kReported)
                first << "\n  (" << x << ", " << y << "): got " << got << ", expected " << want;
        }
    }
    // "rgba"[channel] prints the channel's letter, for channel 0 to 3.
    EXPECT_EQ(mismatches, 0) << what << ", channel " << "rgba"[channel] << ": " << mismatches << " of "
                             << field.width * field.height << " texels differ, by up to " << largest << first.str();
}

}  // namespace orin::pipetest
