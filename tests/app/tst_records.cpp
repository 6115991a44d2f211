/*
 * Checks the plain records and lookup tables the recorder passes around: audio devices, monitors,
 * capture targets, quality levels and encoder labels. The tests build each record directly and
 * read its derived values, so they need no window or device. Much of what they fix is the
 * fallback: which value is used when a name, size or key is missing or unknown. The last two tests
 * cover how an AudioDevice travels inside a QVariant and is recognised when taken out again.
 */
#include "app/records.h"

#include <QTest>

using namespace orvimet;

class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    void audioDeviceId() {
        AudioDevice plain{QStringLiteral("Microphone (USB Audio)")};
        QCOMPARE(plain.dshow_id(), QStringLiteral("Microphone (USB Audio)"));
        // Once an alternative name is set it replaces the display name as the identifier; without
        // one the display name serves.
        plain.alt_name = QStringLiteral("@device_cm_{33D9A762}\\wave_{ABC}");
        QCOMPARE(plain.dshow_id(), QStringLiteral("@device_cm_{33D9A762}\\wave_{ABC}"));
    }

    void monitorRectKeepsNegativeCorner() {
        // A monitor left of and above the primary one has a negative corner, which must reach the
        // rectangle unclamped.
        Monitor left{QStringLiteral("DISPLAY2"), -1920, -200, 1920, 1080};
        QCOMPARE(left.rect(), QRect(-1920, -200, 1920, 1080));
        QVERIFY(!left.primary);
        left.left = 100; // derived on every read, never stored
        QCOMPARE(left.rect().left(), 100);
    }

    void captureTargetEstimatedSize() {
        CaptureTarget both{CAPTURE_GDI, QRect(0, 0, 640, 480)};
        // An explicit size wins over the region's, the region's size comes next, and 1920 × 1080
        // is assumed when neither is given. The region's corner plays no part.
        both.size = IntPair{1280, 720};
        QCOMPARE(both.est_size(), (IntPair{1280, 720}));
        CaptureTarget region_only{CAPTURE_GDI, QRect(-10, 5, 800, 600)};
        QCOMPARE(region_only.est_size(), (IntPair{800, 600}));
        CaptureTarget neither{CAPTURE_DDA};
        QCOMPARE(neither.est_size(), (IntPair{1920, 1080}));
        QCOMPARE(neither.output_idx, 0);
        QVERIFY(!neither.offset);
    }

    void qualityTables() {
        QCOMPARE(quality_level(QStringLiteral("high")).crf, 18);
        QCOMPARE(quality_level(QStringLiteral("low")).bpp, 0.05);
        // Unknown and empty keys do not fail but get a fallback level with crf 23 and bpp 0.08.
        QCOMPARE(quality_level(QStringLiteral("bogus")).crf, 23);
        QCOMPARE(quality_level(QString()).bpp, 0.08);
        QCOMPARE(quality_from_legacy(u"Stredn\u00E1"_qs), QStringLiteral("medium"));
        QCOMPARE(quality_from_legacy(u"Vysok\u00E1"_qs), QStringLiteral("high"));
        QCOMPARE(quality_from_legacy(u"N\u00EDzka"_qs), QStringLiteral("low"));
        QCOMPARE(quality_from_legacy(QStringLiteral("medium")), QStringLiteral("medium"));
        // Only the exact old Slovak names are translated. Other text passes through unchanged, so
        // "High" stays an unknown key.
        QCOMPARE(quality_from_legacy(QStringLiteral("High")), QStringLiteral("High"));
        QCOMPARE(ENCODER_LABELS[0].name, QStringLiteral("libx264"));
        QCOMPARE(ENCODER_LABELS[3].label, u"H.264 \u2013 Intel (QSV)"_qs);
    }

    void audioDeviceTravelsInVariant() {
        const AudioDevice dev{QStringLiteral("Stereo Mix"), QStringLiteral("alt")};
        const QVariant v = QVariant::fromValue(dev);
        QVERIFY(v.canConvert<AudioDevice>());
        QCOMPARE(v.value<AudioDevice>(), dev);
        QVERIFY(!QVariant().canConvert<AudioDevice>());
    }

    void onlyARealDeviceIsADevice() {
        const AudioDevice dev{QStringLiteral("Headset (Hands-Free)"), QStringLiteral("@alt")};
        QCOMPARE(audio_device_in(QVariant::fromValue(dev)), std::optional<AudioDevice>(dev));
        // The placeholder entry, an empty list's current data, and look-alikes carry none.
        QVERIFY(!audio_device_in(QVariant()));
        // The type inside the variant decides, not its text: a string equal to the device's name
        // is still no device.
        QVERIFY(!audio_device_in(QVariant(QStringLiteral("Headset (Hands-Free)"))));
        QVERIFY(!audio_device_in(QVariant::fromValue(QStringList{dev.name, dev.alt_name})));
    }
};

// No widgets are used, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
