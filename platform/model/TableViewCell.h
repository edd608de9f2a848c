#pragma once

#include "Color.h"

#include <optional>
#include <string>

// The content of one subtitle-style table cell: a text label with a detail label below it and an
// image view. The table view renders it; data sources fill it.
class TableViewCell {
public:
    explicit TableViewCell(std::string reuseIdentifier);

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }

    const std::optional<std::string>& text() const { return m_text; } // the text label's text
    void setText(const std::optional<std::string>& text) { m_text = text; }
    Color textColor() const { return m_textColor; }
    void setTextColor(Color color) { m_textColor = color; }
    const std::optional<std::string>& detailText() const { return m_detailText; }
    void setDetailText(const std::optional<std::string>& text) { m_detailText = text; }
    // The image view's image, by resource name ("green_check_thick.png"); absent shows no image.
    const std::optional<std::string>& imageName() const { return m_imageName; }
    void setImageName(const std::optional<std::string>& name) { m_imageName = name; }
    // For a row that is ticked or not (a choice in a list): whether it is ticked; absent for other rows. Assistive
    // technology announces it ("selected", "not selected") after the text.
    std::optional<bool> accessibilityChecked() const { return m_accessibilityChecked; }
    void setAccessibilityChecked(std::optional<bool> checked) { m_accessibilityChecked = checked; }
    // Whether the table shows this cell as the selected row.
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    // Back to a blank cell before reuse (the reuse identifier stays).
    void prepareForReuse();

private:
    std::string m_reuseIdentifier;
    std::optional<std::string> m_text;
    Color m_textColor = Color::blackColor();
    std::optional<std::string> m_detailText;
    std::optional<std::string> m_imageName;
    std::optional<bool> m_accessibilityChecked;
    bool m_selected = false;
};
