// Writes the program's Windows icon file: the idle record symbol of app/icons.cpp at the sizes
// Windows asks for (16 to 48 pixels in lists, menus and the title bar, 64 and 256 in Explorer's
// larger views). Entries below 256 pixels are 32-bit bitmaps with an AND mask, which every
// consumer of icon files reads; the 256-pixel entry is PNG-compressed, as Windows itself does.
// Optionally also the setup program's pictures (setup_pictures.cpp), as 24-bit BMP files.
//
//   orvimet-icon-tool <out.ico> [<welcome.bmp> <header.bmp>]

#include "app/icons.h"
#include "setup_pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 256};

void put16(QByteArray &out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

void put32(QByteArray &out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

// A BITMAPINFOHEADER, the colour rows bottom-up in BGRA, then the 1-bit AND mask: set where a
// pixel is fully transparent, for consumers that ignore the alpha channel.
QByteArray bitmap_entry(const QImage &argb) {
    const int size = argb.width();
    QByteArray out;
    put32(out, 40);
    put32(out, static_cast<quint32>(size));
    put32(out, static_cast<quint32>(size * 2)); // colour rows and mask rows
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // BI_RGB
    const int mask_stride = ((size + 31) / 32) * 4;
    put32(out, static_cast<quint32>(size * size * 4 + mask_stride * size));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            out.append(static_cast<char>(qBlue(line[x])));
            out.append(static_cast<char>(qGreen(line[x])));
            out.append(static_cast<char>(qRed(line[x])));
            out.append(static_cast<char>(qAlpha(line[x])));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        QByteArray row(mask_stride, '\0');
        for (int x = 0; x < size; ++x)
            if (qAlpha(line[x]) == 0)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

QByteArray png_entry(const QImage &argb) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    argb.save(&buffer, "PNG");
    return out;
}

QByteArray icon_file() {
    std::vector<QByteArray> entries;
    for (const int size : kSizes) {
        // Straight (not premultiplied) alpha: both entry kinds store colours that way.
        const QImage argb = orvimet::icon_image(false, size).convertToFormat(QImage::Format_ARGB32);
        entries.push_back(size >= 256 ? png_entry(argb) : bitmap_entry(argb));
    }

    QByteArray out;
    put16(out, 0);
    put16(out, 1); // icon, not cursor
    put16(out, static_cast<quint16>(entries.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int size = kSizes[i];
        out.append(static_cast<char>(size >= 256 ? 0 : size)); // 0 stands for 256
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append('\0'); // no palette
        out.append('\0');
        put16(out, 1);  // planes
        put16(out, 32); // bits per pixel
        put32(out, static_cast<quint32>(entries[i].size()));
        put32(out, offset);
        offset += static_cast<quint32>(entries[i].size());
    }
    for (const QByteArray &entry : entries)
        out.append(entry);
    return out;
}

bool save_file(const char *path, const QByteArray &bytes) {
    QSaveFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) {
        std::fprintf(stderr, "orvimet-icon-tool: cannot write %s\n", path);
        return false;
    }
    return true;
}

// Opaque pictures as 24-bit bitmaps, the kind every version of the setup's pages shows.
QByteArray bmp_file(const QImage &picture) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
    return out;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: orvimet-icon-tool <out.ico> [<welcome.bmp> <header.bmp>]\n");
        return 2;
    }
    if (!save_file(argv[1], icon_file()))
        return 1;
    if (argc == 4 && (!save_file(argv[2], bmp_file(setup_welcome_picture())) ||
                      !save_file(argv[3], bmp_file(setup_header_picture()))))
        return 1;
    return 0;
}
