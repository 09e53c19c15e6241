/*
 * Walks the file system for a folder picker and checks the folder finally taken. One private step,
 * enter, resolves a path and replaces the folder, its listing, the path text and the error
 * together; the constructor and open both go through it. It changes no member until the folder has
 * been read, so a failed walk leaves the former listing in place. accept starts from the path text
 * instead and sets just the chosen path or the error.
 */
#include "platform/dialog/folder_chooser.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool lessNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    // When one name begins the other, the shorter goes first; names that differ only in case fall
    // back to a byte comparison, so "Doc" sorts before "doc" and the order stays strict.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

bool isFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace

FolderChooser::FolderChooser(const std::string& start) {
    std::error_code ec;
    if (start.empty() || !isFolder(start) || !enter(start)) {
        fs::path cwd = fs::current_path(ec);
        if (ec || !enter(cwd.string())) enter("/");
    }
}

bool FolderChooser::enter(const std::string& folder) {
    std::error_code ec;
    fs::path abs = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec || !isFolder(abs)) return false;
    std::vector<std::string> names;
    fs::directory_iterator it(abs, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code dirEc;
        if (it->is_directory(dirEc)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), lessNoCase);
    m_entries.clear();
    // A root path has no relative part, so it gets no ".." entry.
    if (abs.has_relative_path()) m_entries.push_back("..");
    m_entries.insert(m_entries.end(), names.begin(), names.end());
    m_folder = abs.string();
    m_pathText = m_folder;
    m_error.clear();
    return true;
}

bool FolderChooser::open(const std::string& entry) {
    if (std::find(m_entries.begin(), m_entries.end(), entry) == m_entries.end()) return false;
    fs::path target = entry == ".." ? fs::path(m_folder).parent_path() : fs::path(m_folder) / entry;
    if (!enter(target.string())) {
        m_error = "The folder cannot be opened.";
        return false;
    }
    return true;
}

bool FolderChooser::accept() {
    if (m_pathText.empty()) {
        m_error = "Enter a folder.";
        return false;
    }
    std::error_code ec;
    fs::path p(m_pathText);
    if (p.is_relative()) p = fs::path(m_folder) / p;
    if (!isFolder(p)) {
        m_error = "This folder does not exist.";
        return false;
    }
    fs::path abs = fs::weakly_canonical(p, ec);
    m_chosen = ec ? p.string() : abs.string();
    m_error.clear();
    return true;
}

}  // namespace platform
