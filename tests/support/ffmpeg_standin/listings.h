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

// What FFmpeg 7 for Windows prints, and its exit status, when its ddagrab input `input` (the
// whole "ddagrab=..." argument) cannot start: with `unusable`, because Desktop Duplication
// cannot be used at all; otherwise because there is no output of that index.
struct Failure {
    QString text;
    int exit_code = 1;
};
Failure ddagrab_failure(const QString &input, int index, bool unusable);

// "-encoders" lines in FFmpeg's layout for encoders Debian's build lacks.
QString encoder_lines(const QStringList &names);
// The header FFmpeg prints before its encoder list.
QString encoders_header();

} // namespace standin
