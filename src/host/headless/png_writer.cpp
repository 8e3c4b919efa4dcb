/*
 * Writes a picture to a .part file beside its target and renames it once it is complete, so a
 * half-written picture does not get the final name. libpng reports an error by jumping back into
 * write_indexed_png, while stdio's errors are checked after the last row. Once the file is open,
 * every failure removes it and leaves the reason in `error`. png_files wraps this as an outlet.
 */
#include "host/headless/png_writer.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/run/shown_text.h"

static void png_error_handler(png_structp png, png_const_charp message)
{
    auto error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // libpng requires that an error handler does not return, so the message is stored before the
    // jump.
    png_longjmp(png, 1);
}

bool write_indexed_png(const std::string& path, const Screen& screen, std::string& error)
{
    std::string partial = path + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        error = partial + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, png_error_handler, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        std::fclose(file);
        std::remove(partial.c_str());
        error = "out of memory";
        return false;
    }
    // Control comes back here when a png_ call below fails; `error` then holds libpng's message
    // already.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(partial.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; i++) {
        palette[i].red = shown_level(screen.dac[i * 3]);
        palette[i].green = shown_level(screen.dac[i * 3 + 1]);
        palette[i].blue = shown_level(screen.dac[i * 3 + 2]);
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < 200; y++) png_write_row(png, const_cast<png_bytep>(screen.pixels + y * 320));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Rows may still sit in stdio's buffer, so a full disk can show as late as this flush or the
    // close below.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error = partial + ": " + std::strerror(errno);
        std::fclose(file);
        std::remove(partial.c_str());
        return false;
    }
    if (std::fclose(file) != 0) {
        error = partial + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        error = path + ": " + ec.message();
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

PictureOutlet png_files(std::string dir)
{
    return [dir = std::move(dir)](uint32_t pass, const Screen& screen) {
        char name[32];
        // Pass 42 gives /frame-000042.png; a ten-digit pass still fits the 32 bytes.
        std::snprintf(name, sizeof name, "/frame-%06u.png", pass);
        std::string error;
        if (write_indexed_png(dir + name, screen, error)) return true;
        std::fprintf(stderr, "zelm: cannot write a dump: %s; no further dumps are written\n", shown(error).c_str());
        // False tells DumpedHost to send no more pictures, which keeps the message to one.
        return false;
    };
}
