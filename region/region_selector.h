#pragma once

#include <QList>
#include <QObject>
#include <QRect>

#include <optional>

namespace orvimet {

class RegionOverlay;
struct RegionTestAccess;

// Opens one selection overlay per screen and reports the first answer of any of them, once.
class RegionSelector final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegionSelector)

public:
    explicit RegionSelector(QObject *parent);
    ~RegionSelector() override;

    void start();

signals:
    // The chosen rectangle in physical desktop pixels, or no value when the user cancelled.
    void finished(const std::optional<QRect> &rect);

private:
    friend struct RegionTestAccess;

    void _finish(const std::optional<QRect> &rect);

    QList<RegionOverlay *> _overlays;
    bool _done = false;
};

} // namespace orvimet

Q_DECLARE_METATYPE(std::optional<QRect>)
