#pragma once

// A demonstration data source for the platform's table view: names grouped by first letter, sorted, with
// the A-Z index from 30 rows on, like the library's sectioned lists. Tests and the demonstration screenshots
// use it as it is or dress its cells (a text prefix, a detail text, check images on chosen rows).

#include "TableView.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class NamesDataSource : public TableViewDataSource {
public:
    explicit NamesDataSource(std::vector<std::string> names) {
        for (auto& name : names) {
            m_sections[name.substr(0, 1)].push_back(name);
        }
        for (auto& [key, rows] : m_sections) {
            std::sort(rows.begin(), rows.end());
            m_keys.push_back(key);
            m_count += static_cast<int>(rows.size());
        }
    }

    // Thirty-four surnames over most of the alphabet: enough rows for the index strip and for scrolling.
    static std::vector<std::string> thirtyFourNames() {
        return {"Abbott",  "Adams",   "Baker",   "Barnes", "Bell",   "Carter", "Clark",  "Collins", "Davis",
                "Dixon",   "Edwards", "Evans",   "Foster", "Garcia", "Grant",  "Harris", "Hughes",  "Irwin",
                "Jackson", "Jones",   "Kelly",   "Lewis",  "Martin", "Miller", "Moore",  "Nelson",  "Owens",
                "Parker",  "Quinn",   "Roberts", "Smith",  "Turner", "Walker", "Young"};
    }

    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(m_keys.size()); }
    int numberOfRowsInSection(TableView&, int section) override { return static_cast<int>(rows(section).size()); }
    std::optional<std::string> titleForHeaderInSection(TableView&, int section) override {
        return m_keys[static_cast<std::size_t>(section)];
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, IndexPath path) override {
        auto cell = tableView.dequeueReusableCellWithIdentifier("NameCell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>("NameCell");
            ++created;
        }
        cell->setText(textPrefix + rows(path.section)[static_cast<std::size_t>(path.row)]);
        cell->setDetailText(detailText);
        if (checked.count({path.section, path.row}) != 0) {
            cell->setImageName(std::string("green_check_thick.png"));
        }
        return cell;
    }
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(TableView&) override {
        if (m_count < 30) {
            return std::nullopt;
        }
        std::vector<std::string> titles;
        for (char c = 'A'; c <= 'Z'; ++c) {
            titles.emplace_back(1, c);
        }
        return titles;
    }
    int sectionForSectionIndexTitle(TableView&, const std::string& title, int) override {
        auto it = std::find(m_keys.begin(), m_keys.end(), title);
        return it == m_keys.end() ? -1 : static_cast<int>(it - m_keys.begin());
    }

    std::string textPrefix;                            // before each name in the cell's text
    std::string detailText = "Committee of the whole"; // every cell's detail text
    std::set<std::pair<int, int>> checked;             // (section, row) of the cells given the check image
    int created = 0;                                   // cells made because the reuse pool had none

private:
    std::vector<std::string>& rows(int section) { return m_sections[m_keys[static_cast<std::size_t>(section)]]; }

    std::map<std::string, std::vector<std::string>> m_sections;
    std::vector<std::string> m_keys;
    int m_count = 0;
};
