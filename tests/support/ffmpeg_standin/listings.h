#pragma once

#include <QString>
#include <QStringList>

namespace standin {

// The "-list_devices true -f dshow -i dummy" listing of a Windows FFmpeg, as printed on stderr,
// in the layout `kind` ("old" up to FFmpeg 4, "new" since 5, "none" for a machine without
// capture devices), including the closing error about "dummy". Empty for an unknown kind.
QString dshow_listing(const QString &kind);

// The verbose line ddagrab prints when it opened an output.
QString dxgi_opened(int index, int width, int height);
// What a Windows FFmpeg prints when ddagrab cannot open the output.
QString dxgi_failed(int index);

// "-encoders" lines in FFmpeg's layout for encoders Debian's build lacks.
QString encoder_lines(const QStringList &names);
// The header FFmpeg prints before its encoder list.
QString encoders_header();

} // namespace standin
