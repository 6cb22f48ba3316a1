/*
 * Decodes PNG, JPEG or WebP bytes into an 8-bit RGBA buffer that the SGImage then owns, choosing
 * the decoder by the data's leading signature rather than the format argument. Raw RGBA data is
 * copied as it is. PNG data with alpha is premultiplied on loading. libpng and libjpeg report
 * errors by longjmp back to a setjmp in each decoder or encoder, which frees partial buffers and
 * destroys the library state. Every failed load goes through fail, which empties the image,
 * records the reason and logs it. saveToFile converts the pixels back to straight RGBA or RGB,
 * encodes them as PNG or JPEG, and writes the result atomically.
 */
#include "SGImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <webp/decode.h>

#include "SGAtomicFile.h"
#include "SGFileUtils.h"
#include "sgLog.h"

namespace sg2d {

namespace {

enum class Signature { Png, Jpeg, Webp, Tiff, Unknown };

// Checks magic bytes at the start, with each test guarded by the length it reads. TIFF is
// recognised only so that its refusal can be named.
Signature sniff(const unsigned char* d, int n) {
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(d, png, 8) == 0) return Signature::Png;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Signature::Jpeg;
    if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) return Signature::Webp;
    if (n >= 4 && (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0)) return Signature::Tiff;
    return Signature::Unknown;
}

// Uses long long so that w * h of two 32-bit sizes cannot overflow. Both sides must be positive
// and within kMaxDimension, and the product within kMaxPixels.
bool sizeAllowed(long long w, long long h) {
    return w > 0 && h > 0 && w <= SGImage::kMaxDimension && h <= SGImage::kMaxDimension &&
           w * h <= SGImage::kMaxPixels;
}

// Colour bytes times alpha, rounded to nearest.
inline unsigned char mulAlpha(unsigned c, unsigned a) {
    // For example, c = 200 and a = 128 give (25600 + 127) / 255 = 100, the nearest whole value of
    // 100.39.
    return static_cast<unsigned char>((c * a + 127) / 255);
}

// ---- PNG -------------------------------------------------------------------------------------------------

struct PngReadState {
    // An in-memory source for libpng. The offset never passes the length, so length - offset
    // cannot wrap.
    const unsigned char* data;
    size_t length;
    size_t offset;
    char error[256];
};

// png_error does not return, so a short read never copies past the end of the data.
void pngReadFn(png_structp png, png_bytep out, png_size_t count) {
    auto* s = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (count > s->length - s->offset) png_error(png, "image data ends early");
    std::memcpy(out, s->data + s->offset, count);
    s->offset += count;
}

// Keeps libpng's message for the caller, then jumps back to the setjmp of the call that made the
// png struct.
void pngErrorFn(png_structp png, png_const_charp message) {
    auto* s = static_cast<PngReadState*>(png_get_error_ptr(png));
    std::snprintf(s->error, sizeof(s->error), "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

// Warnings are ignored; only errors stop a decode.
void pngWarningFn(png_structp, png_const_charp) {}

// Decodes into a new[] RGBA buffer. No C++ object with a destructor lives across the setjmp.
unsigned char* decodePng(PngReadState& st, png_uint_32& width, png_uint_32& height, bool& alpha) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, pngErrorFn, pngWarningFn);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    // Both pointers are volatile so that their values are still correct in the setjmp branch after
    // a longjmp.
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    // setjmp returns nonzero when an error jumps back. The branch frees whatever was allocated so
    // far and returns null.
    if (!info || setjmp(png_jmpbuf(png))) {
        delete[] pixels;
        delete[] rows;
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &st, pngReadFn);
    // libpng itself rejects wider or taller images inside png_read_info, before any pixel memory
    // is allocated.
    png_set_user_limits(png, SGImage::kMaxDimension, SGImage::kMaxDimension);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    if (!sizeAllowed(width, height)) png_error(png, "image too large");
    const int colorType = png_get_color_type(png, info);
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Alpha is decided from the file's own colour type and tRNS chunk, before the expansions below
    // change them.
    alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    // Everything to 8-bit RGBA: palettes and low-bit grey expand, tRNS becomes alpha, 16-bit scales.
    png_set_expand(png);
    png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Opaque images get a 0xFF alpha byte after each pixel, so every row is 4 bytes per pixel.
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Makes png_read_image run every interlace pass into the same rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Guards against any combination of transforms that would not give exactly 4 bytes per pixel.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected row layout");
    pixels = new (std::nothrow) unsigned char[static_cast<size_t>(width) * height * 4];
    rows = new (std::nothrow) png_bytep[height];
    if (!pixels || !rows) png_error(png, "out of memory");
    // Row y starts at y * width * 4 in the one contiguous buffer.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

// ---- JPEG ------------------------------------------------------------------------------------------------

struct JpegError {
    // The mgr field must stay first: cinfo->err points at it, and the error handlers cast it back
    // to the whole JpegError.
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats libjpeg's message into the struct, then jumps to the caller's setjmp.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {}

// Warnings mean corrupt or truncated data (libjpeg would fill the rest with grey): refuse the image.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    // A negative level is a libjpeg warning, and it is turned into a fatal error here.
    if (level < 0) (*cinfo->err->error_exit)(cinfo);
}

// Progressive files with endless scans cost time without bound; real images have few.
void jpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        // More than 500 scans ends the decode as a bad scan script.
        if (d->input_scan_number > 500) {
            cinfo->err->msg_code = JERR_BAD_SCAN_SCRIPT;
            (*cinfo->err->error_exit)(cinfo);
        }
    }
}

unsigned char* decodeJpeg(const unsigned char* data, int length, JpegError& err, unsigned& width, unsigned& height) {
    jpeg_decompress_struct cinfo;
    jpeg_progress_mgr progress{};
    unsigned char* volatile pixels = nullptr;
    unsigned char* volatile cmykRow = nullptr;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.output_message = jpegOutputMessage;
    err.mgr.emit_message = jpegEmitMessage;
    // Set before any libjpeg call, so an error from any of them lands here to free the buffers.
    if (setjmp(err.jump)) {
        delete[] pixels;
        delete[] cmykRow;
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = jpegProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    // The size is checked from the header alone, before decompression starts or pixels are
    // allocated.
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height)) {
        std::snprintf(err.message, sizeof(err.message), "image too large");
        longjmp(err.jump, 1);
    }
    // CMYK and YCCK files are decoded as CMYK and converted row by row. All others decode straight
    // to 4-byte RGBA through libjpeg-turbo's JCS_EXT_RGBA.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    width = cinfo.output_width;
    height = cinfo.output_height;
    pixels = new (std::nothrow) unsigned char[static_cast<size_t>(width) * height * 4];
    if (!pixels) {
        std::snprintf(err.message, sizeof(err.message), "out of memory");
        longjmp(err.jump, 1);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char* row = pixels + static_cast<size_t>(cinfo.output_scanline) * width * 4;
        JSAMPROW rowPtr = row;
        // Each scanline is written directly into its own row of the output.
        jpeg_read_scanlines(&cinfo, &rowPtr, 1);
        if (cmyk) {
            // Stored inverted, as CMYK JPEG writers do: R = C * K / 255 on the inverted values.
            for (unsigned x = 0; x < width; ++x) {
                unsigned char* p = row + x * 4;
                const unsigned k = p[3];
                // For example, stored C = 200 with K = 128 gives R = 100.
                p[0] = mulAlpha(p[0], k);
                p[1] = mulAlpha(p[1], k);
                p[2] = mulAlpha(p[2], k);
                // JPEG has no alpha, so each pixel is made opaque.
                p[3] = 0xFF;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// ---- writers ---------------------------------------------------------------------------------------------

struct PngWriteState {
    std::vector<unsigned char>* out;
    char error[256];
};

void pngWriteFn(png_structp png, png_bytep data, png_size_t length) {
    auto* s = static_cast<PngWriteState*>(png_get_io_ptr(png));
    // Appends each chunk libpng writes to the caller's vector.
    s->out->insert(s->out->end(), data, data + length);
}

void pngFlushFn(png_structp) {}

// Writes 8-bit RGBA when channels is 4 and RGB otherwise. The row pointers point into the caller's
// pixels, which are not copied.
bool encodePng(const unsigned char* pixels, unsigned width, unsigned height, int channels,
               std::vector<unsigned char>& out, std::string& error) {
    PngWriteState st{&out, {0}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, pngErrorFn, pngWarningFn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    png_bytep* volatile rows = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        delete[] rows;
        png_destroy_write_struct(&png, info ? &info : nullptr);
        error = st.error;
        return false;
    }
    png_set_write_fn(png, &st, pngWriteFn, pngFlushFn);
    png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Plain new is used here, so an allocation failure throws instead of jumping.
    rows = new png_bytep[height];
    for (unsigned y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(pixels) + static_cast<size_t>(y) * width * channels;
    }
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    delete[] rows;
    png_destroy_write_struct(&png, &info);
    return true;
}

// Encodes 3-byte RGB at quality 100 into memory that libjpeg allocates.
bool encodeJpeg(const unsigned char* rgb, unsigned width, unsigned height, std::vector<unsigned char>& out,
                std::string& error) {
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char* volatile mem = nullptr;
    unsigned long memSize = 0;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.output_message = jpegOutputMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
        error = err.message;
        return false;
    }
    jpeg_create_compress(&cinfo);
    unsigned char* memOut = nullptr;
    jpeg_mem_dest(&cinfo, &memOut, &memSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb) + static_cast<size_t>(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // mem takes the buffer only after compression is done. jpeg_mem_dest allocates it with malloc,
    // so it is copied into out and then released with free.
    mem = memOut;
    out.assign(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return true;
}

}  // namespace

SGImage::SGImage() = default;

// The image owns m_pData as a new[] array.
SGImage::~SGImage() {
    delete[] m_pData;
}

// Resets to the empty image that the constructor gives.
void SGImage::clear() {
    delete[] m_pData;
    m_pData = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nBitsPerComponent = 0;
    m_bHasAlpha = false;
    m_bPreMulti = false;
}

// Clearing first means a failed load never leaves stale pixels. It returns false so callers can
// write return fail(...).
bool SGImage::fail(const std::string& why) {
    clear();
    m_lastError = why;
    sgLog("Image: %s", why.c_str());
    return false;
}

// Takes ownership of a new[] buffer of width * height * 4 bytes. Alpha is always marked present
// and the depth is 8 bits, which initWithImageData may override for raw data.
bool SGImage::adopt(unsigned char* rgba, int width, int height, bool premultiplied) {
    clear();
    m_pData = rgba;
    m_nWidth = static_cast<unsigned short>(width);
    m_nHeight = static_cast<unsigned short>(height);
    m_nBitsPerComponent = 8;
    m_bHasAlpha = true;
    m_bPreMulti = premultiplied;
    m_lastError.clear();
    return true;
}

bool SGImage::initWithImageFile(const char* path, ImageFormat imageType) {
    if (!path) return fail("no image path");
    // The given name is resolved to a full path by the shared file utilities before it is read.
    const std::string full = SGFileUtils::sharedFileUtils()->fullPathForFilename(path);
    return initWithFullPath(full.c_str(), imageType);
}

bool SGImage::initWithFullPath(const char* fullPath, ImageFormat imageType) {
    if (!fullPath) return fail("no image path");
    unsigned long size = 0;
    SGFreeBuffer bytes(SGFileUtils::sharedFileUtils()->getFileData(fullPath, "rb", &size));
    if (!bytes || size == 0) return fail(std::string("cannot read image file ") + fullPath);
    // The limit is INT_MAX because the length is passed on as an int.
    if (size > 0x7FFFFFFFul) return fail(std::string("image file too large: ") + fullPath);
    // The width and height are passed as 0, so asking for raw data from a file fails with "raw
    // image without a size".
    return initWithImageData(bytes.get(), static_cast<int>(size), imageType, 0, 0, 8);
}

bool SGImage::initWithImageData(void* data, int dataLen, ImageFormat fmt, int width, int height,
                                int bitsPerComponent) {
    if (!data || dataLen <= 0) return fail("no image data");
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Raw data must hold width * height * 4 bytes, for example 24 for 2 by 3; extra bytes are
    // ignored. The copy is stored as straight alpha, and the bitsPerComponent argument replaces
    // adopt's 8.
    if (fmt == kImageFormatRawData) {
        if (width <= 0 || height <= 0) return fail("raw image without a size");
        if (!sizeAllowed(width, height)) return fail("raw image too large");
        const long long need = static_cast<long long>(width) * height * 4;
        if (need > dataLen) return fail("raw image data shorter than width x height x 4");
        auto* copy = new (std::nothrow) unsigned char[static_cast<size_t>(need)];
        if (!copy) return fail("out of memory");
        std::memcpy(copy, bytes, static_cast<size_t>(need));
        adopt(copy, width, height, false);
        m_nBitsPerComponent = bitsPerComponent;
        return true;
    }
    // For every format other than raw, the signature alone decides the decoder and fmt is not
    // consulted.
    switch (sniff(bytes, dataLen)) {
        case Signature::Png: return initWithPngData(bytes, dataLen);
        case Signature::Jpeg: return initWithJpgData(bytes, dataLen);
        case Signature::Webp: return initWithWebpData(bytes, dataLen);
        case Signature::Tiff: return fail("TIFF images are not supported; use PNG, JPEG or WebP");
        case Signature::Unknown: break;
    }
    return fail("unrecognised image data (not PNG, JPEG or WebP)");
}

bool SGImage::initWithPngData(const unsigned char* data, int dataLen) {
    PngReadState st{data, static_cast<size_t>(dataLen), 0, {0}};
    png_uint_32 w = 0, h = 0;
    bool alpha = false;
    unsigned char* pixels = decodePng(st, w, h, alpha);
    if (!pixels) return fail(std::string("PNG decode failed: ") + st.error);
    // Only images with alpha are premultiplied. Opaque pixels have alpha 255 and would come out
    // unchanged.
    if (alpha) {
        const size_t n = static_cast<size_t>(w) * h;
        for (size_t i = 0; i < n; ++i) {
            unsigned char* p = pixels + i * 4;
            p[0] = mulAlpha(p[0], p[3]);
            p[1] = mulAlpha(p[1], p[3]);
            p[2] = mulAlpha(p[2], p[3]);
        }
    }
    return adopt(pixels, static_cast<int>(w), static_cast<int>(h), alpha);
}

bool SGImage::initWithJpgData(const unsigned char* data, int dataLen) {
    JpegError err;
    err.message[0] = '\0';
    unsigned w = 0, h = 0;
    unsigned char* pixels = decodeJpeg(data, dataLen, err, w, h);
    if (!pixels) return fail(std::string("JPEG decode failed: ") + err.message);
    // JPEG pixels are always opaque, so they are stored as not premultiplied.
    return adopt(pixels, static_cast<int>(w), static_cast<int>(h), false);
}

bool SGImage::initWithWebpData(const unsigned char* data, int dataLen) {
    WebPDecoderConfig config;
    // An initialisation failure here means the libwebp version does not match the headers it was
    // built with.
    if (!WebPInitDecoderConfig(&config)) return fail("WebP decoder unavailable");
    if (WebPGetFeatures(data, static_cast<size_t>(dataLen), &config.input) != VP8_STATUS_OK) {
        return fail("WebP header unreadable");
    }
    const int w = config.input.width;
    const int h = config.input.height;
    // The size is checked from the header before the output buffer is allocated.
    if (!sizeAllowed(w, h)) return fail("WebP image has no size or is too large");
    const size_t stride = static_cast<size_t>(w) * 4;
    auto* pixels = new (std::nothrow) unsigned char[stride * static_cast<size_t>(h)];
    if (!pixels) return fail("out of memory");
    // MODE_RGBA gives straight, not premultiplied, alpha, which matches the false passed to adopt.
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = stride * static_cast<size_t>(h);
    const VP8StatusCode status = WebPDecode(data, static_cast<size_t>(dataLen), &config);
    // WebPFreeDecBuffer frees only memory that libwebp allocated itself, so the external pixels
    // stay with this function.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        delete[] pixels;
        return fail("WebP decode failed");
    }
    return adopt(pixels, w, h, false);
}

// Chooses PNG when ".png" appears anywhere in the path (so "a.png.bak" is PNG) and JPEG otherwise.
// Errors set m_lastError but leave the image intact, unlike fail.
bool SGImage::saveToFile(const char* filePath, bool isToRGB) {
    if (!filePath || !*filePath) {
        m_lastError = "no path to save to";
        return false;
    }
    if (!m_pData || m_nWidth == 0 || m_nHeight == 0) {
        m_lastError = "empty image";
        return false;
    }
    const bool png = std::strstr(filePath, ".png") != nullptr;
    const size_t pixels = static_cast<size_t>(m_nWidth) * m_nHeight;
    // Alpha is written only to PNG, and only when the image has alpha and RGB was not asked for.
    // Otherwise alpha is dropped, and the colour bytes are copied as stored.
    const bool keepAlpha = png && m_bHasAlpha && !isToRGB;
    std::vector<unsigned char> converted(pixels * (keepAlpha ? 4 : 3));
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* s = m_pData + i * 4;
        if (keepAlpha) {
            unsigned char* d = converted.data() + i * 4;
            // PNG stores straight alpha.
            if (m_bPreMulti && s[3] != 0 && s[3] != 255) {
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = (s[c] * 255u + s[3] / 2) / s[3];
                    // Colour bytes larger than their alpha would give more than 255, so the result
                    // is capped.
                    d[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
                }
            } else {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
            d[3] = s[3];
        } else {
            unsigned char* d = converted.data() + i * 3;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    std::vector<unsigned char> encoded;
    std::string error;
    const bool ok = png ? encodePng(converted.data(), m_nWidth, m_nHeight, keepAlpha ? 4 : 3, encoded, error)
                        : encodeJpeg(converted.data(), m_nWidth, m_nHeight, encoded, error);
    if (!ok) {
        m_lastError = "encoding failed: " + error;
        sgLog("Image: %s", m_lastError.c_str());
        return false;
    }
    // The file is written only after the whole encode has succeeded, so a failed encode never
    // touches the target file.
    if (!sgWriteFileAtomically(filePath, encoded.data(), encoded.size())) {
        m_lastError = std::string("cannot write ") + filePath;
        sgLog("Image: %s", m_lastError.c_str());
        return false;
    }
    m_lastError.clear();
    return true;
}

}  // namespace sg2d
