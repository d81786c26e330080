#include "platform/wayland/message_box/box_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/decisions/descriptor_shortage.h"

namespace wayland {
namespace {

// The X11 layer's box's face and size; the layout's lengths are 96-dpi pixels, and
// the buffer's scale (cairo's) makes the rest.
constexpr const char* boxFamily = "sans-serif";
constexpr double textPointSize = 10.0;
constexpr double unscaledDpi = 96.0;

struct FontFile {
    std::string path;
    int index = 0;        // the face's in the file
    double pixelSize = 0;
};

// One match for the family: the box's text is the program's own few words, for
// which no other face need be sorted in as a fallback.
FontFile FindSansFont() {
    FontFile found;
    if (!FcInit()) return found;
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(boxFamily));
    FcPatternAddDouble(wanted, FC_SIZE, textPointSize);
    FcPatternAddDouble(wanted, FC_DPI, unscaledDpi);
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    if (match == nullptr) return found;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) found.path = reinterpret_cast<char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &found.index) != FcResultMatch) found.index = 0;
    if (FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &found.pixelSize) != FcResultMatch) {
        found.pixelSize = textPointSize * unscaledDpi / 72.0;
    }
    FcPatternDestroy(match);
    return found;
}

std::shared_future<FontFile>& SansFontSearch() {
    static std::shared_future<FontFile> search;
    return search;
}

// Cairo may keep the face in its caches after the box's text lets it go; the
// FreeType face and library go with cairo's last reference.
const cairo_user_data_key_t freeTypeKey{};

struct FreeTypeHold {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void ReleaseFreeType(void* data) {
    std::unique_ptr<FreeTypeHold> hold(static_cast<FreeTypeHold*>(data));
    FT_Done_Face(hold->face);
    FT_Done_FreeType(hold->library);
}

// Hinted, as Xft loads the X11 layer's box's glyphs: advances fall on whole pixels.
constexpr int glyphLoadFlags = FT_LOAD_DEFAULT;

}  // namespace

void PrepareBoxFont() {
    std::shared_future<FontFile>& search = SansFontSearch();
    if (search.valid()) return;
    try {
        search = std::async(std::launch::async, FindSansFont).share();
    } catch (const std::system_error&) {  // no thread to be had: the box looks when it needs the face
        search = std::async(std::launch::deferred, FindSansFont).share();
    }
}

const BoxText& BoxText::Kept() {
    static const std::unique_ptr<BoxText> kept(new BoxText());
    return *kept;
}

BoxText::BoxText() {
    PrepareBoxFont();
    const FontFile file = SansFontSearch().get();
    buffer_ = hb_buffer_create();
    if ((file.path.empty() || !Open(file.path, file.index, file.pixelSize)) &&
        !decisions::SayWhenOutOfDescriptors("opening the message box's font")) {
        std::fprintf(stderr, "vorngl: no %s face for the message box's text\n", boxFamily);
        std::fflush(stderr);
    }
}

bool BoxText::Open(const std::string& path, int index, double pixelSize) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    if (FT_New_Face(library, path.c_str(), index, &face_) != 0 ||
        FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72) != 0) {
        face_ = nullptr;
        FT_Done_FreeType(library);
        return false;
    }
    pixelSize_ = pixelSize;
    // FreeType rounds a scalable face's hinted ascender up and its descender down.
    ascent_ = static_cast<int>(face_->size->metrics.ascender / 64);
    descent_ = static_cast<int>(-face_->size->metrics.descender / 64);
    font_ = hb_ft_font_create_referenced(face_);
    hb_ft_font_set_load_flags(font_, glyphLoadFlags);
    cairoFace_ = cairo_ft_font_face_create_for_ft_face(face_, glyphLoadFlags);
    FT_Reference_Face(face_);  // cairo's, released with the library
    cairo_font_face_set_user_data(cairoFace_, &freeTypeKey, new FreeTypeHold{library, face_}, ReleaseFreeType);
    return true;
}

BoxText::~BoxText() {
    hb_buffer_destroy(buffer_);
    if (font_ != nullptr) hb_font_destroy(font_);
    if (face_ != nullptr) FT_Done_Face(face_);
    if (cairoFace_ != nullptr) cairo_font_face_destroy(cairoFace_);
}

unsigned BoxText::Shape(const std::string& utf8) const {
    hb_buffer_reset(buffer_);
    if (font_ == nullptr) return 0;
    hb_buffer_add_utf8(buffer_, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    hb_buffer_guess_segment_properties(buffer_);
    hb_shape(font_, buffer_, nullptr, 0);
    return hb_buffer_get_length(buffer_);
}

int BoxText::Width(const std::string& utf8) const {
    const auto known = widths_.find(utf8);
    if (known != widths_.end()) return known->second;
    const unsigned count = Shape(utf8);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer_, nullptr);
    hb_position_t advance = 0;
    for (unsigned i = 0; i < count; ++i) advance += positions[i].x_advance;
    const int width = static_cast<int>(std::lround(advance / 64.0));
    widths_.emplace(utf8, width);
    return width;
}

void BoxText::Draw(cairo_t* cairo, int x, int y, const std::string& utf8) const {
    const unsigned count = Shape(utf8);
    if (count == 0) return;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer_, nullptr);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer_, nullptr);
    std::vector<cairo_glyph_t> glyphs(count);
    double penX = x, penY = y + ascent_;
    for (unsigned i = 0; i < count; ++i) {
        glyphs[i].index = infos[i].codepoint;  // the glyph's index in the face, once shaped
        glyphs[i].x = penX + positions[i].x_offset / 64.0;
        glyphs[i].y = penY - positions[i].y_offset / 64.0;
        penX += positions[i].x_advance / 64.0;
        penY -= positions[i].y_advance / 64.0;
    }
    cairo_set_font_face(cairo, cairoFace_);
    cairo_set_font_size(cairo, pixelSize_);
    cairo_show_glyphs(cairo, glyphs.data(), static_cast<int>(count));
}

}  // namespace wayland
