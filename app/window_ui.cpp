/*
 * Builds the recorder window's form and runs the parts of it that need no recorder: mode
 * switching, folder and program pickers, the FFmpeg log, and the look during a recording.
 * _build_ui creates the widgets and connects them to handlers, then _sync_mode_widgets sets the
 * state that depends on the chosen mode. Log text lives in _log_lines, and the view is only a copy
 * that is filled while it is switched on. _set_recording_ui locks the settings for the length of a
 * recording and afterwards restores the dependent states, so a new dependency between controls has
 * to be repeated there.
 */
#include "app/recorder_window.h"
#include "platform/session_window.h"

#include "app/icons.h"
#include "app/monitor_entries.h"
#include "app/screen_fit.h"
#include "app/texts.h"
#include "app/wrapped_label.h"
#include "recording/outcome.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextDocument>
#include <QtMath>
#include <QUrl>
#include <QVBoxLayout>

namespace orvimet {

namespace {

// Two spaces after "22px;" are part of the look as it shipped; keep the sheet byte for byte.
const QString RECORD_BUTTON_STYLE = QStringLiteral(
    "QPushButton { font-size: 15px; font-weight: 600; padding: 6px 22px;  color: white; "
    "background-color: #D32F2F; border: 1px solid #B71C1C; border-radius: 6px; }"
    "QPushButton:hover { background-color: #E53935; }"
    "QPushButton:pressed { background-color: #B71C1C; }"
    "QPushButton:disabled { color: #F5F5F5; background-color: #EF9A9A; border-color: #E57373; }");

const QString HINT_STYLE = QStringLiteral("color: #777;");

// Limits both _log_lines and the view, in paragraphs. The two must share the number, or switching
// the log off and on would show a different amount of text.
constexpr int LOG_MAX_BLOCKS = 2000;
// The log's height where the screen has room for it.
constexpr int LOG_MIN_HEIGHT = 180;

} // namespace

// Reads monitors, so that list has to be filled before the call. It must also run before
// _load_settings, which writes into these widgets and looks up entries of the lists. encoder_combo
// and the two audio lists are left empty here. The widgets have the window or a group box as
// parent, and Qt deletes them with it.
void RecorderWindow::_build_ui() {
    auto *root = new QVBoxLayout(this);
    root->setSpacing(10);

    // FFmpeg
    auto *ff_group = new QGroupBox(QStringLiteral("FFmpeg"), this);
    auto *ff_row = new QHBoxLayout(ff_group);
    ffmpeg_edit = new QLineEdit(ff_group);
    ffmpeg_edit->setPlaceholderText(
        t("cesta k ffmpeg.exe (hľadá sa automaticky v PATH a vedľa skriptu)"));
    ff_browse = new QPushButton(t("Prehľadávať…"), ff_group);
    ff_row->addWidget(ffmpeg_edit, 1);
    ff_row->addWidget(ff_browse);
    // editingFinished comes on Enter or when the field loses focus, not at each keystroke, so a
    // half-typed path is not acted on.
    connect(ffmpeg_edit, &QLineEdit::editingFinished, this,
            &RecorderWindow::_on_ffmpeg_edit_finished);
    connect(ff_browse, &QPushButton::clicked, this, &RecorderWindow::_browse_ffmpeg);
    root->addWidget(ff_group);

    // Video
    auto *video_group = new QGroupBox(t("Obraz"), this);
    auto *video_box = new QVBoxLayout(video_group);

    auto *full_row = new QHBoxLayout;
    radio_full = new QRadioButton(t("Celá obrazovka"), video_group);
    radio_full->setChecked(true);
    monitor_combo = new QComboBox(video_group);
    for (const MonitorEntry &entry : monitor_entries(monitors))
        monitor_combo->addItem(entry.text, entry.data);
    full_row->addWidget(radio_full);
    full_row->addWidget(monitor_combo, 1);
    video_box->addLayout(full_row);

    auto *region_row = new QHBoxLayout;
    // Both radio buttons have video_group as parent, which is what makes Qt treat them as
    // exclusive; with different parents both could be checked.
    radio_region = new QRadioButton(t("Vybraná oblasť"), video_group);
    region_btn = new QPushButton(t("Vybrať oblasť…"), video_group);
    region_label = new QLabel(t("žiadna oblasť nie je vybraná"), video_group);
    region_label->setStyleSheet(HINT_STYLE);
    region_row->addWidget(radio_region);
    region_row->addWidget(region_btn);
    region_row->addWidget(region_label, 1);
    video_box->addLayout(region_row);
    // Connected only now that radio_full is checked, so building fires no handler.
    connect(radio_full, &QRadioButton::toggled, this, &RecorderWindow::_sync_mode_widgets);
    // Changing the mode flips both buttons, so the handler runs once for each of them and must
    // tolerate being repeated.
    connect(radio_region, &QRadioButton::toggled, this, &RecorderWindow::_sync_mode_widgets);
    connect(region_btn, &QPushButton::clicked, this, &RecorderWindow::_pick_region);

    auto *form = new QFormLayout;
    form->setContentsMargins(0, 6, 0, 0);
    fps_combo = new QComboBox(video_group);
    // The entries keep the order of FPS_OPTIONS because _load_settings uses a position in that
    // array as the list index. The number itself is the item data, which _save_settings stores.
    for (const int fps : FPS_OPTIONS)
        fps_combo->addItem(QString::number(fps) + QStringLiteral(" fps"), fps);
    fps_combo->setCurrentIndex(fps_combo->findData(DEFAULT_FPS));
    encoder_combo = new QComboBox(video_group);
    quality_combo = new QComboBox(video_group);
    // The label is translated but the key travels as item data. The key is what gets stored, so a
    // saved quality still matches after a change of language.
    for (const QualityLevel &level : QUALITY)
        quality_combo->addItem(t(level.label), QString::fromLatin1(level.key));
    quality_combo->setCurrentIndex(quality_combo->findData(QString::fromLatin1(DEFAULT_QUALITY)));
    cursor_check = new QCheckBox(t("Zaznamenať kurzor myši"), video_group);
    cursor_check->setChecked(true);
    form->addRow(t("Snímková frekvencia:"), fps_combo);
    form->addRow(t("Kodér:"), encoder_combo);
    form->addRow(t("Kvalita:"), quality_combo);
    form->addRow(QString(), cursor_check);
    video_box->addLayout(form);
    root->addWidget(video_group);

    // Audio
    auto *audio_group = new QGroupBox(t("Zvuk"), this);
    auto *audio_box = new QVBoxLayout(audio_group);
    auto *audio_row = new QHBoxLayout;
    audio_check = new QCheckBox(t("Nahrávať zvuk zo zariadenia:"), audio_group);
    audio_check->setChecked(true);
    audio_combo = new QComboBox(audio_group);
    audio_refresh = new QPushButton(t("Obnoviť"), audio_group);
    audio_row->addWidget(audio_check);
    audio_row->addWidget(audio_combo, 1);
    audio_row->addWidget(audio_refresh);
    audio_box->addLayout(audio_row);
    connect(audio_refresh, &QPushButton::clicked, this, &RecorderWindow::_refresh_audio_devices);

    auto *audio2_row = new QHBoxLayout;
    audio2_check = new QCheckBox(t("Zmiešať s druhým zariadením:"), audio_group);
    audio2_combo = new QComboBox(audio_group);
    // Matches the unchecked box beside it. The connection below acts only on a change, so the
    // first state has to be set by hand.
    audio2_combo->setEnabled(false);
    audio2_row->addWidget(audio2_check);
    audio2_row->addWidget(audio2_combo, 1);
    audio_box->addLayout(audio2_row);
    connect(audio2_check, &QCheckBox::toggled, audio2_combo, &QWidget::setEnabled);

    // The compiler joins these pieces into one key. They may be split differently from the entry
    // in the table, but the joined text must be identical, spaces at the joints included.
    audio_hint = new WrappedLabel(
        t("Zvuk systému („čo počujem“) sa nahrá cez zariadenie <b>Stereo Mix</b> (zapni ho v "
          "Nastavenia › Zvuk › Nahrávanie) alebo cez virtuálny kábel (VB-Cable). Mikrofón + "
          "systém zmiešaš zapnutím druhého zariadenia. Bluetooth slúchadlá s mikrofónom sa po "
          "pripojení objavia ako „Headset (… Hands-Free)“, zoznam sa obnoví automaticky."),
        audio_group);
    audio_hint->setWordWrap(true);
    audio_hint->setStyleSheet(HINT_STYLE);
    audio_box->addWidget(audio_hint);
    root->addWidget(audio_group);

    // Output
    auto *out_group = new QGroupBox(t("Výstup"), this);
    auto *out_box = new QVBoxLayout(out_group);
    auto *out_row = new QHBoxLayout;
    out_edit = new QLineEdit(out_group);
    out_browse = new QPushButton(t("Prehľadávať…"), out_group);
    out_row->addWidget(new QLabel(t("Priečinok:"), out_group));
    out_row->addWidget(out_edit, 1);
    out_row->addWidget(out_browse);
    out_box->addLayout(out_row);
    connect(out_browse, &QPushButton::clicked, this, &RecorderWindow::_browse_output);
    // The hotkey is put in after the translation, because the table's key contains the literal
    // {hotkey}. note_hotkey_unavailable later swaps the whole text if there is no hotkey.
    hide_check = new QCheckBox(
        t("Skryť toto okno počas nahrávania (zastavíš cez ikonu v lište alebo {hotkey})")
            .replace(QStringLiteral("{hotkey}"), HOTKEY_LABEL),
        out_group);
    hide_check->setChecked(true);
    out_box->addWidget(hide_check);
    root->addWidget(out_group);

    // Record, open folder, status
    auto *control_row = new QHBoxLayout;
    record_btn = new QPushButton(t("●  Nahrávať"), this);
    record_btn->setMinimumHeight(44);
    record_btn->setStyleSheet(RECORD_BUTTON_STYLE);
    open_btn = new QPushButton(t("Otvoriť priečinok"), this);
    status_label = new QLabel(t("Pripravené."), this);
    // The saved report names the file and its size; at the window's width it needs two lines,
    // which the record button's height leaves room for.
    status_label->setWordWrap(true);
    control_row->addWidget(record_btn);
    control_row->addWidget(open_btn);
    control_row->addWidget(status_label, 1);
    connect(record_btn, &QPushButton::clicked, this, &RecorderWindow::toggle_recording);
    connect(open_btn, &QPushButton::clicked, this, &RecorderWindow::_open_output_folder);
    root->addLayout(control_row);

    // Log switch and language
    auto *bottom_row = new QHBoxLayout;
    log_check = new QCheckBox(t("Zobraziť výstup FFmpeg"), this);
    language_combo = new QComboBox(this);
    // Names are shown untranslated, each in its own language, so users can find theirs whatever
    // the interface speaks. The code is the item data that _language_changed reads.
    for (const auto &[code, name] : LANGUAGES)
        language_combo->addItem(name, code);
    bottom_row->addWidget(log_check, 1);
    bottom_row->addWidget(new QLabel(t("Jazyk:"), this));
    bottom_row->addWidget(language_combo);
    connect(log_check, &QCheckBox::toggled, this, &RecorderWindow::_toggle_log);
    // Connected after the entries exist, so filling the list asks nothing.
    connect(language_combo, &QComboBox::currentIndexChanged, this,
            &RecorderWindow::_language_changed);
    root->addLayout(bottom_row);

    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setMaximumBlockCount(LOG_MAX_BLOCKS);
    log->setFont(QFont(IS_WINDOWS ? QStringLiteral("Consolas") : QStringLiteral("Monospace"), 9));
    log->setMinimumHeight(LOG_MIN_HEIGHT);
    // The hidden state doubles as the switch: _append_log asks isHidden() to learn whether the
    // view wants new lines.
    log->hide();
    root->addWidget(log);

    // No toggled signal has reached the handler so far, so this call is what disables the region
    // button for the full-screen mode chosen above.
    _sync_mode_widgets();
}

// Derives the state from radio_full alone, region mode being its opposite. It enables one of the
// two controls regardless of a running recording, which is why _set_recording_ui calls it only
// when unlocking.
void RecorderWindow::_sync_mode_widgets() {
    const bool full = radio_full->isChecked();
    monitor_combo->setEnabled(full);
    region_btn->setEnabled(!full);
    _update_region_frame();
}

// Switching on copies the kept lines into the view and then grows the window around it. Switching
// off empties the view but not _log_lines, so the next switch-on shows the text again, with what
// arrived in between.
void RecorderWindow::_toggle_log(bool on) {
    if (on) {
        log->setPlainText(_log_text());
        log->moveCursor(QTextCursor::End);
    }
    // Taken before the log becomes visible, as showing it can already enlarge the window. The
    // larger of this and the needed height is requested below, so a tall window is not shrunk.
    const int before = height();
    // An earlier showing on a small screen may have lowered this to the floor; each new showing
    // starts from the full height again.
    log->setMinimumHeight(LOG_MIN_HEIGHT);
    log->setVisible(on);
    if (!on) {
        log->clear();
        // Gives back the space the log took, which the window would otherwise keep as an empty
        // area.
        adjustSize();
        return;
    }
    if (isMaximized() || isFullScreen()) // the window system keeps its size; the layout makes do
        return;
    // Qt grows the window only to its minimum height, which the word-wrapped audio hint
    // underestimates, and the rows of the form would be squeezed; grow to the height the
    // layout needs at the current width instead (a window the user made taller stays so).
    const int needed = heightForWidth(width());
    // A window taller than the screen leaves the log, and perhaps the record button, where
    // nobody can reach them (a laptop at 150 % has 720 points of height): move the window up,
    // and where even that is not enough let the log make do with a few lines. The controls
    // above it keep their sizes (they cannot shrink), so only the log gives way.
    const int floor = _log_floor_height();
    const QLayoutItem *log_item = layout()->itemAt(layout()->indexOf(log));
    // The smallest height the window can do with: the log's share is taken out and its floor put
    // in. If 900 is needed, of which the log asks 192, and the floor is 70, the result is 900 -
    // 192 + 70 = 778.
    const int least = needed - log_item->sizeHint().height() + floor;
    const QScreen *on_screen = screen();
    const QRect fitted = fit_grown_window(on_screen ? on_screen->availableGeometry() : QRect(),
                                          frameGeometry(), geometry(), qMax(needed, before), least);
    if (fitted.height() < needed) {
        // The lower minimum has to be in force before setGeometry, and activate() makes the layout
        // recompute it at once. Otherwise the old minimum height would still hold the window
        // larger than the fitted rectangle.
        log->setMinimumHeight(floor);
        layout()->activate();
    }
    setGeometry(fitted);
}

// Text lines plus the frame and document margin above and below them. With a line spacing of 15, a
// frame of 1 and a margin of 4 this is 4 * 15 + 2 + 8 = 70. The margin is rounded up so that the
// last line is not clipped.
int RecorderWindow::_log_floor_height() const {
    constexpr int LINES = 4;
    return LINES * log->fontMetrics().lineSpacing() + 2 * log->frameWidth() +
           2 * qCeil(log->document()->documentMargin());
}

void RecorderWindow::_browse_ffmpeg() {
    const QString program_filter =
        IS_WINDOWS ? QStringLiteral("ffmpeg.exe (ffmpeg.exe)") : QStringLiteral("ffmpeg (ffmpeg)");
    const QString path = QFileDialog::getOpenFileName(this, t("Vyber ffmpeg"), QString(),
                                                      program_filter + QStringLiteral(";;") +
                                                          t("Všetky súbory (*)"));
    // An empty path means the dialog was cancelled; the path entered before stays.
    if (path.isEmpty())
        return;
    ffmpeg_edit->setText(path);
    // setText does not emit editingFinished, so the search for FFmpeg has to be started here.
    _detect_ffmpeg();
}

// The dialog opens at the folder now in the field, and cancelling it leaves the field alone. The
// choice is written to the settings only by _save_settings.
void RecorderWindow::_browse_output() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, t("Priečinok pre nahrávky"), out_edit->text());
    if (!folder.isEmpty())
        out_edit->setText(folder);
}

// Returns an empty string on success, otherwise a translated message ready to be shown. folder is
// set in both cases: the trimmed field, or the home directory if the field is blank. The field
// itself is not changed.
QString RecorderWindow::_prepare_output_folder(QString &folder) const {
    folder = out_edit->text().trimmed();
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString problem = create_output_folder(folder);
    if (problem.isEmpty())
        return {};
    return t("Priečinok sa nedá vytvoriť:\n{exc}").replace(QStringLiteral("{exc}"), problem);
}

// The folder is created first if need be, so the button also works before the first recording. If
// that fails, the reason is shown and nothing is opened.
void RecorderWindow::_open_output_folder() {
    QString target;
    if (const QString problem = _prepare_output_folder(target); !problem.isEmpty()) {
        QMessageBox::warning(this, APP_NAME, problem);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

// Brings the text to plain lines, stores them and passes the same lines to the view if it is on.
// Storing happens in either case, so output that arrives while the log is off is not lost.
void RecorderWindow::_append_log(const QString &text) {
    QString clean = text;
    // Pairs go first: if single carriage returns were replaced before them, "a\r\nb" would become
    // "a\n\nb" with an empty line in between. A lone carriage return, with which FFmpeg rewrites
    // its progress line, then starts a line of its own.
    clean.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    clean.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    qsizetype end = clean.size();
    // Only the end is trimmed, so indentation at the start survives. "a\n \n" becomes "a", and
    // text made of white space alone adds nothing.
    while (end > 0 && clean.at(end - 1).isSpace())
        --end;
    clean.truncate(end);
    if (clean.isEmpty())
        return;
    // The same paragraphs the view makes of it: a line feed or paragraph separator starts one.
    clean.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QStringList lines = clean.split(QLatin1Char('\n'));
    // Cut before the loop, so no work goes into lines that would be dropped anyway. Of 2500 new
    // lines the first 500 go.
    if (lines.size() > LOG_MAX_BLOCKS)
        lines.remove(0, lines.size() - LOG_MAX_BLOCKS);
    for (QString &line : lines)
        line = bounded_paragraph(std::move(line));
    _log_lines.append(lines);
    // The oldest lines make room for the new ones: 1990 kept and 30 added make 2020, so the first
    // 20 are removed.
    if (_log_lines.size() > LOG_MAX_BLOCKS)
        _log_lines.remove(0, _log_lines.size() - LOG_MAX_BLOCKS);
    // Shown means switched on, even while the window itself sits in the tray.
    if (!log->isHidden())
        log->appendPlainText(lines.join(QLatin1Char('\n')));
}

// Both copies are cleared together; with only the view emptied, the old text would return at the
// next switch-on.
void RecorderWindow::_clear_log() {
    _log_lines.clear();
    log->clear();
}

QString RecorderWindow::_log_text() const {
    return _log_lines.join(QLatin1Char('\n'));
}

// Called with true it turns the controls to stopping and locks the settings; with false it undoes
// both. The tray action, tray icon and session window are tested first because each of them may
// not exist.
void RecorderWindow::_set_recording_ui(bool recording) {
    record_btn->setText(recording ? t("■  Zastaviť") : t("●  Nahrávať"));
    if (tray_toggle_action)
        tray_toggle_action->setText(recording ? t("Zastaviť nahrávanie") : t("Nahrávať"));

    const QIcon icon = make_icon(recording);
    if (tray)
        tray->setIcon(icon);
    setWindowIcon(icon);

    _lock_region_frames(recording);
    if (_session_window)
        _session_window->set_recording(recording);

    // The record button is not in this list, since it is also the stop button, and neither is the
    // log switch, so the output can be watched during a recording.
    const QList<QWidget *> locked{
        radio_full,    radio_region, monitor_combo, region_btn,  fps_combo,     encoder_combo,
        quality_combo, cursor_check, audio_check,   audio_combo, audio_refresh, audio2_check,
        audio2_combo,  out_edit,     hide_check,    ffmpeg_edit, language_combo};
    for (QWidget *control : locked)
        control->setEnabled(!recording);

    // The loop above has just enabled the whole list, including controls that another choice keeps
    // disabled. Their dependent states are therefore put back after it, not before.
    if (!recording) {
        _sync_mode_widgets();
        audio2_combo->setEnabled(audio2_check->isChecked());
    }
}

// Needs hide_check, so it can only follow _build_ui. The wording without a hotkey is an entry of
// its own in the table, not the other text with a part cut out.
void RecorderWindow::note_hotkey_unavailable() {
    hide_check->setText(t("Skryť toto okno počas nahrávania (zastavíš cez ikonu v lište)"));
}

} // namespace orvimet
