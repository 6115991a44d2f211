#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace standin {

// What the environment says about the pretend Windows machine.
struct Machine {
    QString display;              // X display the capture inputs are mapped to
    QList<QSize> dxgi_outputs;    // Desktop Duplication outputs, laid out left to right
    bool dxgi_known = false;      // whether STANDIN_DXGI was given at all
    bool dda_fails = false;       // every ddagrab input fails at once
    QStringList failing_encoders; // hardware encoders whose opening fails
    QStringList extra_encoders;   // encoders listed and usable although Debian lacks them
    QStringList missing_devices;  // dshow devices whose opening fails
};

struct Translation {
    bool recording = false; // the arguments held a Windows-only capture input
    QStringList args;       // what the real ffmpeg is to run
    QString failure;        // when not empty: print this on stderr and exit instead
    int failure_code = 1;   // the exit status that goes with it
};

// What FFmpeg 7 for Windows prints when a hardware encoder cannot open on this machine.
QString encoder_failure(const QString &encoder);

bool is_hardware_encoder(const QString &name, const Machine &machine);

// Rewrites a recording command line for Debian's ffmpeg on an X display: gdigrab and ddagrab
// become x11grab of the same area, each dshow audio input a sine tone, hardware encoders libx264.
Translation translate_recording(const QStringList &args, const Machine &machine);

} // namespace standin
