// The message box's text: the desktop's sans-serif face as fontconfig chooses it
// (one match, as the X11 layer's box takes it through Xft), shaped by HarfBuzz and
// drawn by cairo from FreeType's outlines, so that it is crisp at any buffer scale.
#pragma once

#include <string>
#include <unordered_map>

typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;
typedef struct FT_FaceRec_* FT_Face;

namespace wayland {

// Starts looking for the box's face on a thread of its own, beside whatever the
// caller does next: reading fontconfig's configuration and caches is the dearest
// part of the box's text. Calling it again does nothing.
void PrepareBoxFont();

class BoxText {
public:
    // The text of every box: made for the first and kept, as loading a face costs.
    static const BoxText& Kept();

    BoxText(const BoxText&) = delete;
    BoxText& operator=(const BoxText&) = delete;
    ~BoxText();

    // False when no face could be opened (no fonts, or no memory or descriptors to
    // read them with): the box has no words to show.
    bool HasFace() const { return font_ != nullptr; }
    // In the layout's 96-dpi pixels.
    int Width(const std::string& utf8) const;
    int LineHeight() const { return ascent_ + descent_; }
    int Baseline() const { return ascent_; }
    // The text's top left corner at (x, y), in cairo's source.
    void Draw(cairo_t* cairo, int x, int y, const std::string& utf8) const;

private:
    BoxText();
    bool Open(const std::string& path, int index, double pixelSize);
    unsigned Shape(const std::string& utf8) const;  // the glyph count, in buffer_

    FT_Face face_ = nullptr;
    hb_font_t* font_ = nullptr;
    cairo_font_face_t* cairoFace_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;
    double pixelSize_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
    // Wrapping measures its lines word by word, and again at each width it tries.
    mutable std::unordered_map<std::string, int> widths_;
};

}  // namespace wayland
