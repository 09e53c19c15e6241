#pragma once
// The folder chooser's state, shared by both hosts: the folder being looked
// at with its sub-folders to walk into, and the editable path. Only an
// existing folder is accepted.

#include <string>
#include <vector>

namespace platform {

class FolderChooser {
public:
    // Starts in start when it is a folder, else in the current directory.
    explicit FolderChooser(const std::string& start);

    // The folder being looked at (absolute) and its sub-folders, sorted
    // without regard to case; ".." comes first unless at the root.
    const std::string& folder() const { return m_folder; }
    const std::vector<std::string>& entries() const { return m_entries; }

    // The editable path; walking sets it to the folder walked into.
    const std::string& pathText() const { return m_pathText; }
    void setPathText(const std::string& text) { m_pathText = text; m_error.clear(); }

    // Walks into a listed entry (".." goes up); false when it is not listed
    // or cannot be read.
    bool open(const std::string& entry);
    // Accepts the path text when it names an existing folder (relative paths
    // count from the folder being looked at); the chosen folder is then
    // chosen(). Otherwise false with error() saying why.
    bool accept();
    const std::string& chosen() const { return m_chosen; }
    const std::string& error() const { return m_error; }

private:
    bool enter(const std::string& folder);

    std::string m_folder;
    std::vector<std::string> m_entries;
    std::string m_pathText;
    std::string m_chosen;
    std::string m_error;
};

}  // namespace platform
