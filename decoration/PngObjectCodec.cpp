// Reading and writing PNG files with libpng for TPNGObject.
//
// libpng reports errors by longjmp. Each function that calls setjmp keeps no local object with
// a destructor: everything that must survive or be freed lives in its caller's frame.

#include "decoration/PngObject.h"

#include <algorithm>
#include <cstring>
#include <png.h>

namespace corvina {

namespace {

// libpng requires that an error handler does not return. The jump lands in the setjmp of
// DecodeInto or EncodeInto, which then returns false; the message is dropped.
[[noreturn]] void RaiseError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

// Owns the two libpng read structures. Its destructor runs in Decode's frame, after DecodeInto has
// returned, so a jump cannot skip it. Either pointer may be null after construction, and Decode
// checks both before use.
struct TReadHandle {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TReadHandle() {
        Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RaiseError, IgnoreWarning);
        if (Png) {
            Info = png_create_info_struct(Png);
        }
    }
    ~TReadHandle() {
        if (Png) {
            png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
        }
    }
    TReadHandle(const TReadHandle&) = delete;
    TReadHandle& operator=(const TReadHandle&) = delete;
};

// The same ownership for writing; libpng needs the matching destroy function, so the two handles
// are separate types.
struct TWriteHandle {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TWriteHandle() {
        Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, RaiseError, IgnoreWarning);
        if (Png) {
            Info = png_create_info_struct(Png);
        }
    }
    ~TWriteHandle() {
        if (Png) {
            png_destroy_write_struct(&Png, Info ? &Info : nullptr);
        }
    }
    TWriteHandle(const TWriteHandle&) = delete;
    TWriteHandle& operator=(const TWriteHandle&) = delete;
};

struct TByteSource {
    std::span<const std::uint8_t> Bytes;
    // Never passes the size of Bytes, so the subtraction in ReadFromSource cannot wrap around.
    std::size_t Position = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<TByteSource*>(png_get_io_ptr(png));
    if (source->Bytes.size() - source->Position < count) {
        // png_error does not return, so the copy below runs only when enough bytes are left.
        png_error(png, "truncated PNG data");
    }
    std::memcpy(out, source->Bytes.data() + source->Position, count);
    source->Position += count;
}

void WriteToBuffer(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
}

// The buffer is in memory and has nothing to flush; passing a function keeps libpng from using its
// default, which expects a FILE.
void FlushNothing(png_structp) {}

// What a decode produces, kept in the caller's frame.
struct TDecoded {
    // Width, Height and FileBitDepth describe the file's header; ColorType and RowBytes describe
    // the rows after libpng's transformations. Rows points into Pixels.
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int ColorType = 0;
    int FileBitDepth = 0;
    std::size_t RowBytes = 0;
    std::vector<png_byte> Pixels;
    std::vector<png_bytep> Rows;
    std::vector<QRgb> Palette;
    std::vector<std::uint8_t> Transparency;
};

// The order matters to libpng: limits before the header is read, transformations between
// png_read_info and png_read_update_info, and row sizes only after the latter. On failure out may
// be half filled, and Decode discards it.
bool DecodeInto(png_structp png, png_infop info, TDecoded& out) {
    // setjmp returns 0 on the direct call; a later libpng error comes back here with 1.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // A header with a larger side then fails in png_read_info, before any pixel memory is
    // reserved.
    png_set_user_limits(png, TPNGObject::MaxSide, TPNGObject::MaxSide);
    png_read_info(png, info);
    out.Width = png_get_image_width(png, info);
    out.Height = png_get_image_height(png, info);
    // Read before packing is requested, because the rows delivered later hold 8 bits per index and
    // the file's own depth would be lost.
    out.FileBitDepth = png_get_bit_depth(png, info);
    const int fileType = png_get_color_type(png, info);

    if (fileType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) & PNG_INFO_PLTE) {
            for (int i = 0; i < count; ++i) {
                out.Palette.push_back(qRgb(palette[i].red, palette[i].green, palette[i].blue));
            }
        }
        png_bytep trans = nullptr;
        int transCount = 0;
        // The table may have fewer entries than the palette; its length is kept, and Pixel treats
        // the rest as opaque.
        if (png_get_tRNS(png, info, &trans, &transCount, nullptr) & PNG_INFO_tRNS) {
            out.Transparency.assign(trans, trans + transCount);
        }
        // Five pixels at 4 bits take 3 bytes in the file and 5 bytes here.
        png_set_packing(png); // one index per byte
    } else {
        // The other colour types all end up with 8 bits per sample, which lets Decode use one byte
        // per sample throughout.
        png_set_strip_16(png);
        png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png); // a colour key becomes a real alpha channel
        }
    }
    // Makes png_read_image run all passes of an interlaced file and deliver complete rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Asked again because a colour key changes the type: an RGB file with one now reports RGBA.
    out.ColorType = png_get_color_type(png, info);
    out.RowBytes = png_get_rowbytes(png, info);
    // Pixels gets its final size before the row pointers are taken; resizing it later would leave
    // them dangling.
    out.Pixels.resize(out.RowBytes * out.Height);
    out.Rows.resize(out.Height);
    for (png_uint_32 y = 0; y < out.Height; ++y) {
        out.Rows[y] = out.Pixels.data() + y * out.RowBytes;
    }
    png_read_image(png, out.Rows.data());
    // Reads on to the end chunk, so a file cut off after its pixel data still counts as damaged.
    png_read_end(png, nullptr);
    return true;
}

struct TEncodeInput {
    int Width = 0;
    int Height = 0;
    int ColorType = 0;
    int BitDepth = 8;
    std::vector<png_color> Palette;
    std::vector<png_byte> Transparency;
    std::vector<png_byte> Pixels; // interleaved rows, one byte per sample
    std::vector<png_bytep> Rows;
};

// Everything the jump could endanger belongs to Encode. After an error out may hold the start of a
// file, which Encode does not return.
bool EncodeInto(png_structp png, png_infop info, TEncodeInput& in, QByteArray& out) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &out, WriteToBuffer, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(in.Width), static_cast<png_uint_32>(in.Height),
                 in.BitDepth, in.ColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (in.ColorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, in.Palette.data(), static_cast<int>(in.Palette.size()));
        if (!in.Transparency.empty()) {
            png_set_tRNS(png, info, in.Transparency.data(),
                         static_cast<int>(in.Transparency.size()), nullptr);
        }
    }
    png_write_info(png, info);
    // The rows hold one index per byte, and libpng packs them to the file's depth: at 4 bits, 5
    // indexes become 3 bytes.
    if (in.BitDepth < 8) {
        png_set_packing(png);
    }
    png_write_image(png, in.Rows.data());
    png_write_end(png, nullptr);
    return true;
}

// Bytes per pixel in libpng's interleaved rows, alpha included; ColorBytes counts the same without
// alpha.
int SamplesOf(TPngColorType type) {
    switch (type) {
    case TPngColorType::Grayscale:
    case TPngColorType::Palette:
        return 1;
    case TPngColorType::GrayscaleAlpha:
        return 2;
    case TPngColorType::RGB:
        return 3;
    case TPngColorType::RGBAlpha:
        return 4;
    }
    return 4;
}

} // namespace

// Moves pixels between TPNGObject's split planes and libpng's interleaved rows.
struct TPngCodec {
    static bool Decode(std::span<const std::uint8_t> bytes, TPNGObject& target) {
        // The signature is only compared, not consumed: the source below starts at position 0 and
        // libpng reads these 8 bytes itself.
        if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
            return false;
        }
        TReadHandle handle;
        if (!handle.Png || !handle.Info) {
            return false;
        }
        // libpng keeps a pointer to source, so it has to live until DecodeInto is done.
        TByteSource source{bytes, 0};
        png_set_read_fn(handle.Png, &source, ReadFromSource);
        TDecoded decoded;
        if (!DecodeInto(handle.Png, handle.Info, decoded)) {
            return false;
        }

        // Built aside, so that target keeps its old picture on every failure above.
        TPNGObject result;
        result.FWidth = static_cast<int>(decoded.Width);
        result.FHeight = static_cast<int>(decoded.Height);
        // The enum uses the file format's own numbers, so the cast needs no table; Encode relies
        // on the same in reverse.
        result.FColorType = static_cast<TPngColorType>(decoded.ColorType);
        result.FBitDepth = result.FColorType == TPngColorType::Palette ? decoded.FileBitDepth : 8;
        result.FPalette = std::move(decoded.Palette);
        result.FTransparency = std::move(decoded.Transparency);

        const int samples = SamplesOf(result.FColorType);
        const int colorBytes = result.ColorBytes();
        const bool alpha = result.HasAlphaChannel();
        const std::size_t pixelCount = std::size_t(result.FWidth) * std::size_t(result.FHeight);
        result.FColor.resize(pixelCount * std::size_t(colorBytes));
        result.FAlpha.resize(alpha ? pixelCount : 0);
        for (int y = 0; y < result.FHeight; ++y) {
            const png_byte* row = decoded.Rows[std::size_t(y)];
            for (int x = 0; x < result.FWidth; ++x) {
                const std::size_t pixel =
                    std::size_t(y) * std::size_t(result.FWidth) + std::size_t(x);
                const png_byte* in = row + std::size_t(x) * std::size_t(samples);
                // Splits one pixel: in an RGBA picture, pixel 5 of the first row starts at byte
                // 20, its colour goes to FColor 15 to 17 and byte 23 to FAlpha 5.
                std::copy_n(in, colorBytes,
                            result.FColor.begin() + std::ptrdiff_t(pixel) * colorBytes);
                if (alpha) {
                    result.FAlpha[pixel] = in[colorBytes];
                }
            }
        }
        target.CopyPicture(result);
        return true;
    }

    static QByteArray Encode(const TPNGObject& picture) {
        if (picture.IsEmpty()) {
            return {};
        }
        TEncodeInput in;
        in.Width = picture.FWidth;
        in.Height = picture.FHeight;
        in.ColorType = static_cast<int>(picture.FColorType);
        in.BitDepth = picture.FBitDepth;
        for (QRgb c : picture.FPalette) {
            in.Palette.push_back(
                png_color{png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
        }
        in.Transparency.assign(picture.FTransparency.begin(), picture.FTransparency.end());
        const int samples = SamplesOf(picture.FColorType);
        const int colorBytes = picture.ColorBytes();
        const bool alpha = picture.HasAlphaChannel();
        const std::size_t rowBytes = std::size_t(in.Width) * std::size_t(samples);
        in.Pixels.resize(rowBytes * std::size_t(in.Height));
        for (int y = 0; y < in.Height; ++y) {
            for (int x = 0; x < in.Width; ++x) {
                const std::size_t pixel = std::size_t(y) * std::size_t(in.Width) + std::size_t(x);
                png_byte* out = in.Pixels.data() + std::size_t(y) * rowBytes +
                                std::size_t(x) * std::size_t(samples);
                // The reverse of the split in Decode: colour bytes first, then the alpha byte
                // where the type has one.
                std::copy_n(picture.FColor.begin() + std::ptrdiff_t(pixel) * colorBytes, colorBytes,
                            out);
                if (alpha) {
                    out[colorBytes] = picture.FAlpha[pixel];
                }
            }
        }
        // Runs after Pixels has its final size, since the rows are pointers into it.
        for (int y = 0; y < in.Height; ++y) {
            in.Rows.push_back(in.Pixels.data() + std::size_t(y) * rowBytes);
        }
        TWriteHandle handle;
        if (!handle.Png || !handle.Info) {
            return {};
        }
        QByteArray out;
        if (!EncodeInto(handle.Png, handle.Info, in, out)) {
            return {};
        }
        return out;
    }
};

bool TPNGObject::LoadFromBytes(std::span<const std::uint8_t> bytes) {
    if (!TPngCodec::Decode(bytes, *this)) {
        return false;
    }
    // Reached only after a successful decode, so listeners already see the new picture.
    Notify();
    return true;
}

QByteArray TPNGObject::SaveToBytes() const {
    return TPngCodec::Encode(*this);
}

} // namespace corvina
