#pragma once

class SearchBar;

// Told of a search bar's editing and button events. Defaults do nothing.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    // The text field took the keyboard (a tap into it, or becomeFirstResponder).
    virtual void searchBarTextDidBeginEditing(SearchBar& searchBar) { (void)searchBar; }
    // The text field gave the keyboard up while it was being edited (resignFirstResponder, or focus moved).
    virtual void searchBarTextDidEndEditing(SearchBar& searchBar) { (void)searchBar; }
    // The search button was tapped (or Return pressed in the field).
    virtual void searchBarSearchButtonClicked(SearchBar& searchBar) { (void)searchBar; }
    virtual void searchBarCancelButtonClicked(SearchBar& searchBar) { (void)searchBar; }
};
