#pragma once

#include <QString>
#include <QWidget>
#include <array>

class QKeyEvent;
class QLineEdit;

namespace quelvar {

// An IPv4 address typed into four number fields that sit in one line-edit frame. The keys move
// between the fields the way users know from address controls elsewhere: a full field or a '.'
// moves on, and Backspace or an arrow key at the edge of a field crosses the dot.
//
// For Tab the control is one stop: Tab enters at the first field and the next Tab leaves the
// control, from whichever field has the focus. The fields are reached with the keys above or
// by clicking them.
class IpAddressEdit : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFieldCount = 4;

    explicit IpAddressEdit(QWidget* parent = nullptr);

    // The address as "a.b.c.d"; a blank field reads 0.
    QString Address() const;
    // Fills the fields from "a.b.c.d". Where there is no number of one to three digits between
    // the dots, the field is left blank; a number above 255 reads 255, as if typed.
    void SetAddress(const QString& dotted);
    void Clear();
    // True when all four fields are empty.
    bool IsBlank() const;

    // The field of the address's `index`th number, 0..3.
    QLineEdit* Field(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The text of a field changed, by the user or by SetAddress / Clear (once per call).
    void AddressChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Caret { Start, End, SelectAll };

    int IndexOf(const QObject* object) const;
    int FocusedIndex() const;
    bool HandleKey(int index, const QKeyEvent& event);
    bool PasteAddress();
    void MoveTo(int index, Caret caret);
    void OnFieldEdited(int index);
    void SetFields(const std::array<QString, kFieldCount>& texts);
    QSize SizeFor(int digitsPerField) const;

    std::array<QLineEdit*, kFieldCount> m_fields{};
    bool m_settingFields = false; // SetFields reports its change once, not per field
};

} // namespace quelvar
