#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>
#include <string>

class SearchBarDelegate;

// A search bar: a text field with a search button, and a cancel button shown on request. Its delegate hears of
// the start and end of editing and of taps on the two buttons; typing itself is reported to nobody.
//
// "Keyboard": the field holds the keyboard while it has focus. Giving it up while editing (resignFirstResponder,
// or focus moving elsewhere) reports the end of editing at once, inside the call that gave it up.
//
// Children by objectName: "searchField", "searchButton", "cancelButton". Usable from a layout as a promoted
// widget (header "SearchBar.h").
class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);
    ~SearchBar() override;

    // Non-owning: the delegate (usually the screen that holds the bar) outlives its use here.
    SearchBarDelegate* delegate() const { return m_delegate; }
    void setDelegate(SearchBarDelegate* delegate) { m_delegate = delegate; }

    std::string text() const;
    void setText(const std::optional<std::string>& text);
    std::optional<std::string> placeholder() const;
    void setPlaceholder(const std::optional<std::string>& placeholder);

    bool showsCancelButton() const;
    // The animation is accepted for the caller's sake; the button appears and goes at once.
    void setShowsCancelButton(bool shows, bool animated);

    // Takes the keyboard (begins editing); true when the field is editing afterwards.
    bool becomeFirstResponder();
    // Gives the keyboard up; when the field was editing, its end is reported before this returns.
    bool resignFirstResponder();
    bool isFirstResponder() const { return m_editing; }

    QLineEdit* searchField() const { return m_field; }
    QPushButton* searchButton() const { return m_searchButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beginEditing();
    void endEditing();

    QPointer<QLineEdit> m_field;
    QPointer<QPushButton> m_searchButton;
    QPointer<QPushButton> m_cancelButton;
    SearchBarDelegate* m_delegate = nullptr;
    bool m_editing = false;
};
