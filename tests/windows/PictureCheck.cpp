/*
 * Builds the input picture the host feeds the plugin, compares a plugin's output with that
 * picture, and writes a picture as PPM to inspect. The comparison has two parts: the share of
 * pixels that are not transparent black, and the Pearson correlation of per-block luma sums
 * between output and input. The correlation lets the picture's large shapes decide the result, not
 * the small details the effect adds.
 */
#include "PictureCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace orin::winhost {
namespace {

double lumaAt(const media::Image& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* pixel = image.at(x, y);
    // Rec. 709 luma weights on the first three bytes, scaled into 0..1.
    return (0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2]) / 255.0;
}

std::uint8_t toByte(double value) {
    // Clamps into 0..1, then rounds to the nearest byte; for example, 0.5 gives lround(127.5) =
    // 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double n = static_cast<double>(a.size());
    // Fewer than two samples, or lists of different length, give a correlation of 0.
    if (a.size() < 2 || a.size() != b.size()) return 0.0;
    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Each term is divided by n as it is added, so the sums are already means.
        meanA += a[i] / n;
        meanB += b[i] / n;
    }
    double covariance = 0, varianceA = 0, varianceB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        covariance += (a[i] - meanA) * (b[i] - meanB);
        varianceA += (a[i] - meanA) * (a[i] - meanA);
        varianceB += (b[i] - meanB) * (b[i] - meanB);
    }
    // A flat output (one colour everywhere) follows no picture.
    if (varianceA < 1e-12 || varianceB < 1e-12) return 0.0;
    return covariance / std::sqrt(varianceA * varianceB);
}

}  // namespace

media::Image makeTestPicture(std::uint32_t width, std::uint32_t height) {
    media::Image picture(width, height, /*premultiplied=*/true);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Samples at pixel centres: with width 4, x = 0 gives u = 0.125.
            const double u = (x + 0.5) / width;
            const double v = 1.0 - (y + 0.5) / height;  // rows are stored top first
            std::uint8_t* pixel = picture.at(x, y);
            // Red spans about 0.30..0.95 and green 0.30..0.75; blue is 0.55 ± 0.35, so 0.20..0.90.
            // No channel falls below 0.2.
            pixel[0] = toByte(0.30 + 0.65 * u);
            pixel[1] = toByte(0.30 + 0.45 * v);
            pixel[2] = toByte(0.55 + 0.35 * std::sin(6.0 * u) * std::sin(4.0 * v));
            // Full alpha, so the premultiplied and straight values are the same.
            pixel[3] = 255;
        }
    }
    return picture;
}

PictureComparison comparePictures(const media::Image& output, const media::Image& input, std::uint32_t block) {
    PictureComparison result{0.0, 0.0};
    // Mismatched or empty pictures give zeros. A block size of 0 is rejected here, because the
    // loops below would never advance.
    if (output.empty() || output.width != input.width || output.height != input.height || block == 0)
        return result;

    std::size_t covered = 0;
    // Pixels are 4 bytes (RGBA); a pixel counts as covered when any channel, alpha included, is
    // nonzero.
    for (std::size_t i = 0; i < output.pixels.size(); i += 4) {
        if (output.pixels[i] | output.pixels[i + 1] | output.pixels[i + 2] | output.pixels[i + 3]) ++covered;
    }
    // For example, 7200 covered pixels of a 160x90 output give 0.5.
    result.coveredFraction = static_cast<double>(covered) / (static_cast<double>(output.width) * output.height);

    std::vector<double> outputBlocks, inputBlocks;
    // Only whole blocks are used: with 90 rows and block 16, five block rows cover 80 rows and the
    // last 10 rows are ignored.
    for (std::uint32_t top = 0; top + block <= output.height; top += block) {
        for (std::uint32_t left = 0; left + block <= output.width; left += block) {
            double outputSum = 0, inputSum = 0;
            for (std::uint32_t y = top; y < top + block; ++y) {
                for (std::uint32_t x = left; x < left + block; ++x) {
                    outputSum += lumaAt(output, x, y);
                    inputSum += lumaAt(input, x, y);
                }
            }
            // Sums rather than means. Every block has the same pixel count, and Pearson
            // correlation does not change under scaling.
            outputBlocks.push_back(outputSum);
            inputBlocks.push_back(inputSum);
        }
    }
    // An output smaller than one block yields no blocks, and so a correlation of 0.
    result.blockLumaCorrelation = correlation(outputBlocks, inputBlocks);
    return result;
}

std::string PictureComparison::describe() const {
    char text[128];
    // snprintf truncates at 127 characters instead of writing past the buffer.
    std::snprintf(text, sizeof text, "covered %.3f, block luma correlation with the input %.3f", coveredFraction,
                  blockLumaCorrelation);
    return text;
}

bool writePpm(const media::Image& image, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // Binary PPM header: magic, width and height, maximum channel value.
    std::fprintf(file, "P6\n%u %u\n255\n", image.width, image.height);
    bool ok = true;
    for (std::uint32_t y = 0; y < image.height && ok; ++y) {
        // Writes the first three bytes (RGB) of each pixel and stops at the first short write.
        for (std::uint32_t x = 0; x < image.width && ok; ++x) ok = std::fwrite(image.at(x, y), 1, 3, file) == 3;
    }
    // The fclose result counts too, so a failed final flush also reports failure.
    return std::fclose(file) == 0 && ok;
}

}  // namespace orin::winhost
