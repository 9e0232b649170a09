// File-chooser requests: ask the desktop for a file to open or a place to
// save, without blocking the caller.
//
// A PickRequest describes the dialog (open or save, title, accept label,
// suggested name, filters). send() starts a thread of the given name that
// asks a FileChooser and delivers the one answer through a capacity-one
// channel; the caller polls the PendingPick without blocking. Dropping the
// PendingPick abandons the answer (the dialog still ends on its own).
//
// FileChooser is the seam: system_file_chooser() asks the xdg-desktop-portal
// FileChooser over the session D-Bus and, when no portal answers, runs zenity
// with an argument list (never a shell, so names with quotes or `$` are plain
// text). With neither, the answer is a PickFailed with the reason. Tests pass
// a chooser of their own.
//
// Threads: a chooser's pick() runs on the request's thread and must be safe
// to call from any thread; the chooser is shared with that thread. Nothing
// throws; a failure is an answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/threads/channel.h"

namespace orvo::portal {

struct FileFilter {
  std::string label;
  std::vector<std::string> globs;

  static FileFilter make(std::string label) { return FileFilter{std::move(label), {}}; }
  FileFilter& glob(std::string pattern) {
    globs.push_back(std::move(pattern));
    return *this;
  }
};

struct PickedPath {
  std::string path;
};
struct PickCancelled {};
struct PickFailed {
  std::string message;
};
using PickAnswer = std::variant<PickedPath, PickCancelled, PickFailed>;
using PendingPick = Receiver<PickAnswer>;

enum class PickMode : std::uint8_t { Open, Save };

class FileChooser;

struct PickRequest {
  PickMode mode = PickMode::Open;
  std::string title;
  std::string accept_label;
  std::string suggested_name;  // save dialogs only
  std::string thread;          // the name of the dialog's thread
  std::vector<FileFilter> filters;
  bool all_files_choice = false;

  static PickRequest open(std::string title, std::string accept_label);
  static PickRequest save(std::string title, std::string accept_label, std::string suggested_name);
  PickRequest& thread_name(std::string name);
  PickRequest& filter(FileFilter filter);
  PickRequest& all_files();

  // Starts the dialog on its own thread and returns at once. When the thread
  // cannot start, the pending answer is already a PickFailed.
  PendingPick send(std::shared_ptr<const FileChooser> chooser) const;
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Runs the dialog to its end; called on the request's thread.
  virtual PickAnswer pick(const PickRequest& request) const = 0;
};

// The desktop's chooser: the portal, else zenity, else a failure.
std::shared_ptr<const FileChooser> system_file_chooser();

// zenity's arguments for a request (exposed for tests).
std::vector<std::string> zenity_arguments(const PickRequest& request);

// A failure's message is one line of at most this many characters.
inline constexpr std::size_t kChooserFailureChars = 120;
// zenity that ends this soon with a complaint never showed its dialog.
inline constexpr std::chrono::milliseconds kZenityNoDialogWithin{1000};

// How a zenity run ended.
struct ZenityEnd {
  bool exited = true;  // false when a signal ended it
  int code = 0;        // the exit status, or the signal's number
  std::string output;       // standard output
  std::string diagnostics;  // standard error
  std::chrono::steady_clock::duration ran{};
};

// What a zenity run answers (exposed for tests). Exit 0 gives the printed
// path (none printed: a cancel). Exit 1 is the user's Cancel unless zenity
// could not show its dialog: its error output says it could not open the
// display, or it ended within kZenityNoDialogWithin with a complaint there.
// GLib's warnings and notes ("dconf-WARNING", "Gtk-WARNING", "Gtk-Message")
// and Fontconfig's lines are common on a dialog that worked; they are never
// a complaint, nor a failure's reason. Any other end is a failure, whose
// message is one line of at most kChooserFailureChars characters.
PickAnswer zenity_answer(const ZenityEnd& end);

}  // namespace orvo::portal
