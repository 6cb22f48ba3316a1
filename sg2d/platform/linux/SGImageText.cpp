// Text to bitmap: FreeType rasterises, fontconfig picks faces (a bundle font file, else the family, else
// the default face) and a fallback face for every character the first face lacks.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "SGFileUtils.h"
#include "SGImage.h"

namespace sg2d {

namespace {

// Used as the wrap width and height limit when the caller passes zero, so text neither wraps nor
// is clipped; wrap() multiplies it by 64 in a long.
constexpr int kUnlimited = 2147483647;
// The alias file the build writes into the bundle: maps the font names the system asks for onto faces we
// ship or the system has.
constexpr const char* kAliasFile = "fonts/corvane-fonts.conf";
// Shadows are black at a third of the glyph's coverage, like the platform's default shadow.
constexpr float kShadowAlpha = 1.0f / 3.0f;

// ---- faces -----------------------------------------------------------------------------------------------

struct Face {
    // Not owned by the Face itself; FontSystem::release() calls FT_Done_Face on it.
    FT_Face face = nullptr;
    // Set from fontconfig's pattern when the face came from FcFontSort; faces loaded straight from
    // a bundle file leave it null.
    FcCharSet* charset = nullptr;  // owned copy; null: ask FreeType
    // Coverage test used by Typesetter::shape(); a charset hit is still checked against the cmap
    // there, because the charset and the face's cmap can disagree.
    bool has(FT_ULong cp) const {
        if (charset) return FcCharSetHasChar(charset, static_cast<FcChar32>(cp));
        return FT_Get_Char_Index(face, cp) != 0;
    }
};

// Rendered glyph coverage, cached by face, glyph, size and stroke radius (glyphs sit on whole pixels).
struct GlyphBitmap {
    // left and top are FreeType's offsets of the bitmap from the pen origin, with top measured
    // upward from the baseline; all zero with no pixels when loading or rendering failed.
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<unsigned char> pixels;
};

class GlyphCache {
public:
    // Rasterises at the face's current pixel size, so the caller must have set that size for this
    // face before a miss. Failures are cached as empty bitmaps and are not retried. Unstroked
    // entries use -1 as the radius, so they never collide with stroked ones. The returned
    // reference lasts until the next clear.
    const GlyphBitmap& get(Face* f, FT_UInt index, int size, FT_Stroker stroker, long strokeRadius) {
        const Key key{f, index, size, stroker ? strokeRadius : -1};
        auto it = m_map.find(key);
        if (it != m_map.end()) return it->second;
        // Cleared before inserting, so the reference taken on the next line stays valid; the whole
        // cache is dropped once it passes 8192 entries.
        if (m_map.size() > 8192) m_map.clear();
        GlyphBitmap& out = m_map[key];
        // FT_LOAD_NO_BITMAP forces the outline, so embedded bitmaps are skipped and the stroker
        // has an outline to work on.
        if (FT_Load_Glyph(f->face, index, FT_LOAD_NO_BITMAP) != 0) return out;
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(f->face->glyph, &glyph) != 0) return out;
        // With destroy set, the glyph is replaced in place by its stroked border, so the stroke
        // mask holds the outline around both sides of the edge.
        if (stroker && FT_Glyph_Stroke(&glyph, stroker, 1) != 0) {
            FT_Done_Glyph(glyph);
            return out;
        }
        // Replaces the outline glyph with an 8-bit anti-aliased bitmap glyph at the origin.
        if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
            auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
            const FT_Bitmap& bm = bg->bitmap;
            // Only grey coverage is copied; any other pixel mode leaves the cached entry empty.
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                out.left = bg->left;
                out.top = bg->top;
                out.width = static_cast<int>(bm.width);
                out.rows = static_cast<int>(bm.rows);
                out.pixels.resize(static_cast<size_t>(out.width) * out.rows);
                for (int y = 0; y < out.rows; ++y) {
                    // FreeType rows may be padded (pitch wider than width), so rows are copied one
                    // by one into a tightly packed buffer.
                    std::memcpy(&out.pixels[static_cast<size_t>(y) * out.width], bm.buffer + static_cast<long>(y) * bm.pitch,
                                static_cast<size_t>(out.width));
                }
            }
        }
        // The FreeType glyph is freed here on the success path as well; the cache keeps only its
        // own pixel copy.
        FT_Done_Glyph(glyph);
        return out;
    }
    void clear() { m_map.clear(); }

private:
    using Key = std::tuple<Face*, FT_UInt, int, long>;
    std::map<Key, GlyphBitmap> m_map;
};

// A primary face and the fallbacks in fontconfig's order.
struct FontChain {
    // Borrowed pointers into FontSystem::m_faces, primary first; they go stale when FontSystem
    // resets.
    std::vector<Face*> faces;
};

class FontSystem {
public:
    // Function-local static: built on first use and torn down at exit through the destructor's
    // release().
    static FontSystem& instance() {
        static FontSystem fs;
        return fs;
    }

    // Guards everything below; FT_Face size is shared state, so callers hold it across layout and
    // rendering, not just lookup.
    std::mutex mutex;
    GlyphCache glyphs;
    // Advance widths (26.6) by face, glyph and pixel size.
    std::map<std::tuple<Face*, FT_UInt, int>, int> advances;

    // The chain for a requested font name (empty: the default face). Null when no face loads at all.
    FontChain* chainFor(const std::string& requested) {
        // A changed bundle path rebuilds the library, config, faces and caches, since the alias
        // file and the font directory both come from the bundle.
        const std::string bundle = SGFileUtilsLinux::getBundlePath();
        if (!m_library || bundle != m_bundle) reset(bundle);
        if (!m_library) return nullptr;
        auto it = m_chains.find(requested);
        if (it != m_chains.end()) return it->second.get();
        auto chain = std::make_unique<FontChain>();
        build(requested, *chain);
        // A name that yields no face is not stored, so it is looked up again on every call.
        if (chain->faces.empty()) return nullptr;
        return (m_chains[requested] = std::move(chain)).get();
    }

    ~FontSystem() { release(); }

private:
    // Order matters: caches and chains hold Face pointers, faces belong to the library, so the
    // library goes last.
    void release() {
        glyphs.clear();
        advances.clear();
        m_chains.clear();
        for (auto& [key, face] : m_faces) {
            if (face->charset) FcCharSetDestroy(face->charset);
            if (face->face) FT_Done_Face(face->face);
        }
        m_faces.clear();
        if (m_config) FcConfigDestroy(m_config);
        m_config = nullptr;
        if (m_library) FT_Done_FreeType(m_library);
        m_library = nullptr;
    }

    // When FreeType fails to start, m_library stays null and the next chainFor() tries again; when
    // fontconfig fails, only font files named directly can load.
    void reset(const std::string& bundle) {
        release();
        m_bundle = bundle;
        if (FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            return;
        }
        m_config = FcInitLoadConfigAndFonts();
        if (m_config) {
            const std::string alias = bundle + "/" + kAliasFile;
            // The alias file is parsed before the bundle fonts are added; FcFalse keeps a missing
            // or malformed file from being reported.
            if (readable(alias.c_str())) FcConfigParseAndLoad(m_config, reinterpret_cast<const FcChar8*>(alias.c_str()), FcFalse);
            const std::string fonts = bundle + "/fonts";
            if (readable(fonts.c_str())) FcConfigAppFontAddDir(m_config, reinterpret_cast<const FcChar8*>(fonts.c_str()));
        }
    }

    // Existence is tested by opening the path for reading.
    static bool readable(const char* path) {
        FILE* f = std::fopen(path, "rb");
        if (!f) return false;
        std::fclose(f);
        return true;
    }

    // Faces are shared by "file#index". A face that fails to open or is bitmap-only is cached as a
    // null entry and returned as null, so it is never retried; outlines are needed for pixel
    // sizing and stroking.
    Face* load(const std::string& file, int index, const FcCharSet* charset) {
        const std::string key = file + "#" + std::to_string(index);
        auto it = m_faces.find(key);
        if (it != m_faces.end()) return it->second.get();
        auto face = std::make_unique<Face>();
        if (FT_New_Face(m_library, file.c_str(), index, &face->face) != 0) return (m_faces[key] = nullptr).get();
        if (!FT_IS_SCALABLE(face->face)) {
            FT_Done_Face(face->face);
            return (m_faces[key] = nullptr).get();
        }
        // FcCharSetCopy takes a reference of its own, released in release(), so the face outlives
        // the font set it came from.
        if (charset) face->charset = FcCharSetCopy(const_cast<FcCharSet*>(charset));
        return (m_faces[key] = std::move(face)).get();
    }

    // Example: "fonts/Marker Felt.ttf" loads that file first, then sorts for family "Marker Felt";
    // "Arial" skips the file step; an empty name adds no family, so fontconfig's default comes
    // first.
    void build(const std::string& requested, FontChain& chain) {
        // 1. A font file in the bundle (or at an absolute path).
        const std::string lower = [&] {
            std::string s = requested;
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
            return s;
        }();
        // The length test keeps a bare ".ttf" from counting as a file name.
        const bool looksLikeFile = lower.size() > 4 && (lower.ends_with(".ttf") || lower.ends_with(".otf") ||
                                                        lower.ends_with(".ttc"));
        if (looksLikeFile) {
            const std::string path = SGFileUtils::sharedFileUtils()->fullPathForFilename(requested.c_str());
            // Only a resolved absolute path is opened; anything else falls through to the family
            // lookup.
            if (!path.empty() && path[0] == '/') {
                if (Face* f = load(path, 0, nullptr)) chain.faces.push_back(f);
            }
        }
        // 2. The family of that name, 3. the default face; fontconfig's sorted set gives both, and the
        // fallbacks after them.
        if (!m_config) return;
        std::string family = requested;
        const size_t slash = family.find_last_of('/');
        if (slash != std::string::npos) family = family.substr(slash + 1);
        const size_t dot = family.find_last_of('.');
        // dot > 0 keeps a name such as ".hidden" whole.
        if (dot != std::string::npos && dot > 0) family = family.substr(0, dot);
        FcPattern* pattern = FcPatternCreate();
        if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Config substitution, then defaults, prepare the pattern as fontconfig expects before
        // sorting.
        FcConfigSubstitute(m_config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // Trimming drops fonts that add no characters beyond those before them; the best match
        // comes first.
        FcFontSet* set = FcFontSort(m_config, pattern, FcTrue, nullptr, &result);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcPattern* font = set->fonts[i];
                FcChar8* file = nullptr;
                int index = 0;
                FcBool colour = FcFalse;
                FcCharSet* charset = nullptr;
                if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
                // A missing FC_INDEX leaves index at 0.
                FcPatternGetInteger(font, FC_INDEX, 0, &index);
                // Colour bitmap faces cannot be outlined, stroked or tinted.
                if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour) continue;
                // If the pattern has no charset, it stays null and Face::has() falls back to
                // FreeType.
                FcPatternGetCharSet(font, FC_CHARSET, 0, &charset);
                Face* f = load(reinterpret_cast<const char*>(file), index, charset);
                // Dedupes faces by pointer, so a bundle file that the sort returns again at the
                // same path and index is listed only once.
                if (f && std::find(chain.faces.begin(), chain.faces.end(), f) == chain.faces.end()) {
                    chain.faces.push_back(f);
                }
            }
            FcFontSetDestroy(set);
        }
        FcPatternDestroy(pattern);
    }

    FT_Library m_library = nullptr;
    FcConfig* m_config = nullptr;
    std::string m_bundle;
    std::map<std::string, std::unique_ptr<Face>> m_faces;
    std::map<std::string, std::unique_ptr<FontChain>> m_chains;
};

// ---- layout ----------------------------------------------------------------------------------------------

std::vector<char32_t> decodeUtf8(const char* s) {
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        // Number of continuation bytes from the lead byte; a stray continuation byte or a 0xF8+
        // lead gives -1 and becomes U+FFFD, consuming one byte.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        // Mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra.
        // Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = U+00E9.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        int i = 1;
        for (; i <= extra; ++i) {
            // The terminating NUL fails this test, so a truncated sequence at the end never reads
            // past the string.
            if ((p[i] & 0xC0) != 0x80) break;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Truncated, overlong, beyond U+10FFFF and surrogate sequences each become one U+FFFD; p
        // advances by i, so the byte that broke a truncated sequence is decoded again as a lead.
        if (i <= extra || (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            p += i;
            continue;
        }
        out.push_back(cp);
        p += extra + 1;
    }
    return out;
}

struct Glyph {
    Face* face;
    FT_UInt index;
    // 26.6 fixed point: 64 units per pixel.
    int advance;  // 26.6
};

struct Line {
    std::vector<Glyph> glyphs;
    int width = 0;  // whole pixels, rounded up
};

// Characters that may break a line on either side without a space: the CJK blocks.
bool breaksAnywhere(char32_t c) {
    // Covers the CJK radical to unified-ideograph blocks, Hangul syllables, compatibility
    // ideographs, half/fullwidth forms and the supplementary ideograph planes.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

class Typesetter {
public:
    // Needs a non-empty chain, which chainFor() guarantees. Metrics come from the primary face,
    // rounded up from 26.6: an ascender of 723 units gives (723 + 63) >> 6 = 12 pixels.
    Typesetter(FontChain& chain, int pixelSize, std::map<std::tuple<Face*, FT_UInt, int>, int>& advances)
        : m_chain(chain), m_size(pixelSize), m_advances(advances) {
        Face* primary = chain.faces.front();
        setSize(primary);
        const FT_Size_Metrics& m = primary->face->size->metrics;
        m_ascender = static_cast<int>((m.ascender + 63) >> 6);
        m_lineHeight = static_cast<int>((m.ascender - m.descender + 63) >> 6);
        // Faces reporting no vertical metrics fall back to the pixel size as the line height.
        if (m_lineHeight <= 0) m_lineHeight = pixelSize;
    }

    int ascender() const { return m_ascender; }
    int lineHeight() const { return m_lineHeight; }

    // Tries faces in chain order; the first whose coverage and cmap both have the character wins.
    Glyph shape(char32_t c) {
        for (Face* f : m_chain.faces) {
            if (!f->has(c)) continue;
            const FT_UInt index = FT_Get_Char_Index(f->face, c);
            if (index == 0) continue;
            return {f, index, advanceOf(f, index)};
        }
        // No face has it: the primary face's missing-glyph shape.
        Face* primary = m_chain.faces.front();
        // Glyph 0 is the face's missing-glyph shape.
        return {primary, 0, advanceOf(primary, 0)};
    }

    // Set once per face per Typesetter; since m_sized is per instance, a later render at another
    // size sets the face again.
    void setSize(Face* f) {
        if (m_sized[f]) return;
        FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(m_size));
        m_sized[f] = true;
    }

    // Lines of the text: split at "\n", then wrapped to maxWidth pixels.
    std::vector<Line> layout(const std::vector<char32_t>& text, int maxWidth) {
        std::vector<Line> lines;
        std::vector<char32_t> para;
        auto flush = [&] {
            wrap(para, maxWidth, lines);
            para.clear();
        };
        for (char32_t c : text) {
            if (c == U'\n') flush();
            else if (c != U'\r') para.push_back(c);
        }
        flush();
        return lines;
    }

private:
    // Shared across renders through FontSystem, keyed with the pixel size; a glyph that fails to
    // load is cached with advance 0. The map is emptied whole past 65536 entries.
    int advanceOf(Face* f, FT_UInt index) {
        const auto key = std::make_tuple(f, index, m_size);
        auto it = m_advances.find(key);
        if (it != m_advances.end()) return it->second;
        setSize(f);
        int adv = 0;
        if (FT_Load_Glyph(f->face, index, FT_LOAD_NO_BITMAP) == 0) adv = static_cast<int>(f->face->glyph->advance.x);
        if (m_advances.size() > 65536) m_advances.clear();
        m_advances[key] = adv;
        return adv;
    }

    // Rounds up: 65 units (just over one pixel) gives 2.
    static int pixels(long advance26) { return static_cast<int>((advance26 + 63) >> 6); }

    // Example: maxWidth 10 (limit 640), "ab cd" at 192 units each. a, b and the space fit (576)
    // and lastBreak = 3; "c" would reach 768, so the run stops at 3. The space is trimmed, giving
    // "ab" at 6 px, then "cd".
    void wrap(const std::vector<char32_t>& para, int maxWidth, std::vector<Line>& lines) {
        std::vector<Glyph> glyphs;
        glyphs.reserve(para.size());
        for (char32_t c : para) glyphs.push_back(shape(c));
        const long limit = static_cast<long>(maxWidth) * 64;
        size_t start = 0;
        while (true) {
            // Longest run from start that fits; break at the last opportunity inside it.
            long width = 0;
            size_t end = start;
            size_t lastBreak = std::string::npos;  // index where the next line starts
            while (end < glyphs.size()) {
                const long next = width + glyphs[end].advance;
                // The first glyph of a line is placed even when wider than the limit, and spaces
                // never end a run, so trailing spaces may hang past the limit.
                if (next > limit && end > start && para[end] != U' ') break;
                width = next;
                // A break may follow a space, or fall before or after a CJK character.
                if (para[end] == U' ') lastBreak = end + 1;
                else if (breaksAnywhere(para[end]) || (end + 1 < para.size() && breaksAnywhere(para[end + 1])))
                    lastBreak = end + 1;
                ++end;
            }
            size_t cut = end;
            // The last break point is used only when the run stopped early; with no break point
            // inside it, the line is cut hard at the overflow.
            if (end < glyphs.size() && lastBreak != std::string::npos && lastBreak > start) cut = lastBreak;
            Line line;
            // Spaces at a wrap point do not count toward the line's width.
            size_t visible = cut;
            while (end < glyphs.size() && visible > start && para[visible - 1] == U' ') --visible;
            long w = 0;
            for (size_t i = start; i < visible; ++i) {
                line.glyphs.push_back(glyphs[i]);
                w += glyphs[i].advance;
            }
            line.width = pixels(w);
            lines.push_back(std::move(line));
            start = cut;
            while (start < glyphs.size() && cut != end && para[start] == U' ') ++start;
            // Tested after pushing, which is how an empty paragraph still produces one line.
            if (start >= glyphs.size()) break;
        }
    }

    FontChain& m_chain;
    int m_size;
    int m_ascender = 0;
    int m_lineHeight = 0;
    std::map<Face*, bool> m_sized;
    // Reference into FontSystem::advances, used while the FontSystem mutex is held.
    std::map<std::tuple<Face*, FT_UInt, int>, int>& m_advances;
};

// ---- rasterising -----------------------------------------------------------------------------------------

struct Mask {
    int w = 0, h = 0;
    std::vector<unsigned char> a;
    // One coverage byte per pixel, row-major, starting at zero.
    Mask(int width, int height) : w(width), h(height), a(static_cast<size_t>(width) * height, 0) {}
};

// Pen in 26.6 is rounded to the nearest pixel: 200 gives (200 + 32) >> 6 = 3. Overlaps keep the
// larger coverage rather than adding, so kerned-together glyphs do not darken; pixels outside the
// mask are clipped.
void drawGlyph(const GlyphBitmap& g, int penX26, int baseline, Mask& mask) {
    const int originX = (penX26 + 32) >> 6;
    for (int y = 0; y < g.rows; ++y) {
        const int dy = baseline - g.top + y;
        if (dy < 0 || dy >= mask.h) continue;
        const unsigned char* src = &g.pixels[static_cast<size_t>(y) * g.width];
        for (int x = 0; x < g.width; ++x) {
            const int dx = originX + g.left + x;
            if (dx < 0 || dx >= mask.w) continue;
            unsigned char& d = mask.a[static_cast<size_t>(dy) * mask.w + dx];
            d = std::max(d, src[x]);
        }
    }
}

// Gaussian blur of a coverage mask, sigma from the blur radius.
void blur(Mask& m, float radius) {
    // Example: radius 4 gives sigma 2 and r = 6, a 13-tap kernel; a radius under 0.5 leaves the
    // mask unchanged.
    const float sigma = radius / 2.0f;
    if (sigma < 0.25f) return;
    const int r = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> k(static_cast<size_t>(2 * r + 1));
    float sum = 0;
    // Fills each weight and accumulates the normalising sum in one pass.
    for (int i = -r; i <= r; ++i) sum += k[static_cast<size_t>(i + r)] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (float& v : k) v /= sum;
    // Separable blur: horizontal pass into floats, then vertical pass back to bytes. Taps off the
    // edge are dropped without renormalising, so coverage fades toward the mask border.
    std::vector<float> tmp(m.a.size());
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) {
                const int sx = x + i;
                if (sx >= 0 && sx < m.w) acc += k[static_cast<size_t>(i + r)] * m.a[static_cast<size_t>(y) * m.w + sx];
            }
            tmp[static_cast<size_t>(y) * m.w + x] = acc;
        }
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) {
                const int sy = y + i;
                if (sy >= 0 && sy < m.h) acc += k[static_cast<size_t>(i + r)] * tmp[static_cast<size_t>(sy) * m.w + x];
            }
            // Rounds to nearest and clamps at 255.
            m.a[static_cast<size_t>(y) * m.w + x] = static_cast<unsigned char>(std::min(255.0f, acc + 0.5f));
        }
}

// Source-over of a solid colour through a coverage mask (shifted by dx, dy) onto premultiplied RGBA.
void composite(unsigned char* rgba, int w, int h, const Mask& m, int dx, int dy, float r, float g, float b, float alpha) {
    const float cr = r * 255.0f, cg = g * 255.0f, cb = b * 255.0f;
    for (int y = 0; y < h; ++y) {
        const int sy = y - dy;
        if (sy < 0 || sy >= m.h) continue;
        for (int x = 0; x < w; ++x) {
            const int sx = x - dx;
            if (sx < 0 || sx >= m.w) continue;
            const float cov = m.a[static_cast<size_t>(sy) * m.w + sx] / 255.0f * alpha;
            // Zero coverage leaves the destination pixel untouched.
            if (cov <= 0) continue;
            unsigned char* p = rgba + (static_cast<size_t>(y) * w + x) * 4;
            const float keep = 1.0f - cov;
            p[0] = static_cast<unsigned char>(std::lround(cr * cov + p[0] * keep));
            p[1] = static_cast<unsigned char>(std::lround(cg * cov + p[1] * keep));
            p[2] = static_cast<unsigned char>(std::lround(cb * cov + p[2] * keep));
            p[3] = static_cast<unsigned char>(std::lround(255.0f * cov + p[3] * keep));
        }
    }
}

// Keeps tints in 0..1 before composite() scales them by 255.
float clamp01(float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

}  // namespace

// Defaults to a white fill, no shadow and no stroke.
bool SGImage::initWithString(const char* text, int width, int height, ImageTextAlign alignMask, const char* fontName,
                             int size) {
    return initWithStringShadowStroke(text, width, height, alignMask, fontName, size, 1, 1, 1, false, 0, 0, 0, 0,
                                      false, 1, 1, 1, 1);
}

// Validates, locks the font system, lays the text out, sizes the image with room for shadow and
// stroke, rasterises fill and stroke masks, then paints shadow, fill and stroke in that order into
// premultiplied RGBA.
bool SGImage::initWithStringShadowStroke(const char* text, int width, int height, ImageTextAlign alignMask,
                                         const char* fontName, int size, float textTintR, float textTintG,
                                         float textTintB, bool shadow, float shadowOffsetX, float shadowOffsetY,
                                         float /*shadowOpacity: the platform's shadow ignores it*/, float shadowBlur,
                                         bool stroke, float strokeR, float strokeG, float strokeB, float strokeSize) {
    if (!text) return fail("no text");
    if (size <= 0) size = 12;  // the system font's usual size
    if (size > 2048) return fail("font size too large");
    if (width < 0 || height < 0) return fail("negative text box");
    if (!std::isfinite(shadowOffsetX) || !std::isfinite(shadowOffsetY) || !std::isfinite(strokeSize) ||
        !std::isfinite(shadowBlur)) {
        return fail("shadow or stroke values not finite");
    }
    // An offset, stroke or blur wider than the largest image cannot be drawn (and would not fit the integer
    // sizes below).
    const auto tooWide = [](float v) { return std::fabs(v) > static_cast<float>(kMaxDimension); };
    // Only the enabled effects are checked.
    if ((shadow && (tooWide(shadowOffsetX) || tooWide(shadowOffsetY) || tooWide(shadowBlur))) ||
        (stroke && tooWide(strokeSize))) {
        return fail("shadow or stroke too large to draw");
    }
    // Disabled effects are zeroed so they add no padding below.
    if (!shadow) shadowOffsetX = shadowOffsetY = shadowBlur = 0.f;
    if (!stroke) strokeSize = 0.f;
    FontSystem& fs = FontSystem::instance();
    // Held through drawing too, since glyph rendering depends on the faces' current sizes and the
    // shared caches.
    std::lock_guard<std::mutex> lock(fs.mutex);
    // A null name is looked up as the default face.
    FontChain* chain = fs.chainFor(fontName ? fontName : "");
    if (!chain) return fail(std::string("no font for \"") + (fontName ? fontName : "") + "\"");

    Typesetter ts(*chain, size, fs.advances);
    const int maxWidth = width > 0 ? width : kUnlimited;
    const int maxHeight = height > 0 ? height : kUnlimited;
    std::vector<Line> lines = ts.layout(decodeUtf8(text), maxWidth);

    // Text size: the widest line by the sum of the line heights, limited to the box.
    long textWidth = 0;
    // Widths are limited to the box, so lines that overflow it do not widen the image.
    for (const Line& l : lines) textWidth = std::max<long>(textWidth, std::min(l.width, maxWidth));
    // Example: 3 lines at line height 15 give 45 px, limited by the box height when one is set.
    const long textHeight = std::min<long>(static_cast<long>(lines.size()) * ts.lineHeight(), maxHeight);

    // Padding is the larger of the stroke width (rounded up) and the shadow offset per axis.
    // Example: stroke 1.5 and shadow (3, -4) give s = 2, ph = 3, pv = 4.
    const long s = stroke ? static_cast<long>(std::ceil(strokeSize)) : 0;
    const long absX = static_cast<long>(std::fabs(shadowOffsetX));
    const long absY = static_cast<long>(std::fabs(shadowOffsetY));
    const long pv = shadow && absY > s ? absY : s;
    const long ph = shadow && absX > s ? absX : s;
    // The box size when it is larger than the text, else the text size, plus padding: width 100,
    // text 80, ph 3 gives W = 103.
    const long H = (height > 0 && height > textHeight ? height : textHeight) + pv;
    const long W = (width > 0 && width > textWidth ? width : textWidth) + ph;
    if (W <= 0 || H <= 0) return fail("text image would be empty");
    // Keeps sizes within the unsigned short width and height and the pixel limit.
    if (W > kMaxDimension || H > kMaxDimension || W * H > kMaxPixels) return fail("text image too large");

    // Vertical start inside the box.
    const int vertical = (alignMask >> 4) & 0xF;
    const int horizontal = alignMask & 0xF;
    long y0 = 0;
    // Example: box 100, text 45: centre gives y0 = 27, bottom 55; a box no taller than the text
    // starts at 0.
    if (height > textHeight && vertical != 1) y0 = vertical == 3 ? (height - textHeight) / 2 : height - textHeight;
    // The text rectangle, top-down: the padding lies where the shadow falls (or below, for the stroke).
    const long rectX = shadow && shadowOffsetX < 0 ? ph : 0;
    // A positive (upward) shadow offset puts the padding above the text; otherwise rectTop = y0
    // and the padding lies below. Example: pv 4, y0 27 gives 31 or 27.
    const long rectTop = pv + (shadow && shadowOffsetY > 0 ? y0 : y0 - pv);
    // Width available for alignment, excluding the padding.
    const long rectW = W - ph;

    Mask fill(static_cast<int>(W), static_cast<int>(H));
    // Without a stroke the mask is empty and never drawn into.
    Mask strokeMask(stroke ? static_cast<int>(W) : 0, stroke ? static_cast<int>(H) : 0);
    FT_Stroker stroker = nullptr;
    // strokeSize * 32 is half the stroke size in 26.6 units, so a size of 2 gives 64, a one-pixel
    // radius; it also keys stroked entries in the glyph cache.
    const long strokeRadius = static_cast<long>(strokeSize * 32.0f);
    if (stroke && strokeSize > 0) {
        // Any face's glyph slot leads back to FontSystem's FreeType library.
        FT_Library lib = chain->faces.front()->face->glyph->library;
        // If the stroker cannot be created it stays null, and the text is drawn without an
        // outline.
        if (FT_Stroker_New(lib, &stroker) == 0) {
            FT_Stroker_Set(stroker, static_cast<FT_Fixed>(strokeRadius), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
        }
    }
    long lineTop = rectTop;
    for (const Line& line : lines) {
        long x = rectX;
        // Right and centre are computed per line; lines wider than the box get an offset left of
        // rectX and are clipped by drawGlyph.
        if (horizontal == 2) x = rectX + rectW - line.width;
        else if (horizontal == 3) x = rectX + (rectW - line.width) / 2;
        // Pen position kept in 26.6 so fractional advances accumulate without rounding drift.
        int pen = static_cast<int>(x * 64);
        // Baseline sits one ascender below the line's top.
        const int baseline = static_cast<int>(lineTop + ts.ascender());
        for (const Glyph& g : line.glyphs) {
            // Makes sure this face is at the requested size before a cache miss rasterises it.
            ts.setSize(g.face);
            drawGlyph(fs.glyphs.get(g.face, g.index, size, nullptr, 0), pen, baseline, fill);
            // The stroked border is drawn at the same pen position into its own mask.
            if (stroker) drawGlyph(fs.glyphs.get(g.face, g.index, size, stroker, strokeRadius), pen, baseline, strokeMask);
            pen += g.advance;
        }
        lineTop += ts.lineHeight();
    }
    if (stroker) FT_Stroker_Done(stroker);

    // nothrow turns an allocation failure into a failed init rather than an exception.
    auto* rgba = new (std::nothrow) unsigned char[static_cast<size_t>(W) * H * 4];
    if (!rgba) return fail("out of memory");
    // Starts fully transparent so source-over builds the image from nothing.
    std::memset(rgba, 0, static_cast<size_t>(W) * H * 4);
    if (shadow) {
        // The shadow follows both fill and stroke coverage, blurred.
        Mask shade = fill;
        if (stroker) {
            for (size_t i = 0; i < shade.a.size(); ++i) shade.a[i] = std::max(shade.a[i], strokeMask.a[i]);
        }
        blur(shade, shadowBlur);
        // The shadow offset is y-up; the buffer is top-down.
        composite(rgba, static_cast<int>(W), static_cast<int>(H), shade, static_cast<int>(std::lround(shadowOffsetX)),
                  static_cast<int>(-std::lround(shadowOffsetY)), 0, 0, 0, kShadowAlpha);
    }
    // Fill over the shadow, then the stroke on top, so the stroke covers the fill's anti-aliased
    // edge.
    composite(rgba, static_cast<int>(W), static_cast<int>(H), fill, 0, 0, clamp01(textTintR), clamp01(textTintG),
              clamp01(textTintB), 1.0f);
    if (stroker) {
        composite(rgba, static_cast<int>(W), static_cast<int>(H), strokeMask, 0, 0, clamp01(strokeR), clamp01(strokeG),
                  clamp01(strokeB), 1.0f);
    }
    // The pixels are already premultiplied by composite(), so adopt() is told so.
    return adopt(rgba, static_cast<int>(W), static_cast<int>(H), true);
}

}  // namespace sg2d
