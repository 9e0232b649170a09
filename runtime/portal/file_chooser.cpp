/*
 * Builds PickRequests, starts a request's dialog on a named thread, and turns a request into
 * zenity's argument list. The open and save factories fill the mode and labels; thread_name,
 * filter and all_files answer the request itself so calls chain. send gives a job its own copy of
 * the request and a share of the chooser; the job sends the pick's one answer through the channel.
 * When the job cannot start, a PickFailed is put on a fresh channel instead, so the caller always
 * gets an answer to poll.
 */
#include "runtime/portal/file_chooser.h"

#include <optional>
#include <utility>

#include "runtime/threads/job_slot.h"

namespace orvo::portal {

PickRequest PickRequest::open(std::string title, std::string accept_label) {
  PickRequest request;
  request.mode = PickMode::Open;
  request.title = std::move(title);
  request.accept_label = std::move(accept_label);
  return request;
}

PickRequest PickRequest::save(std::string title, std::string accept_label, std::string suggested_name) {
  PickRequest request;
  request.mode = PickMode::Save;
  request.title = std::move(title);
  request.accept_label = std::move(accept_label);
  request.suggested_name = std::move(suggested_name);
  return request;
}

PickRequest& PickRequest::thread_name(std::string name) {
  thread = std::move(name);
  return *this;
}

PickRequest& PickRequest::filter(FileFilter added) {
  filters.push_back(std::move(added));
  return *this;
}

PickRequest& PickRequest::all_files() {
  all_files_choice = true;
  return *this;
}

PendingPick PickRequest::send(std::shared_ptr<const FileChooser> chooser) const {
  auto started = start_job<PickAnswer>(thread, [&](Sender<PickAnswer> reply) {
    // The request is captured by value, so the job does not depend on the caller's request after
    // send returns.
    return [request = *this, chooser = std::move(chooser), reply = std::move(reply)]() mutable {
      (void)std::move(reply).send(chooser->pick(request));
    };
  });
  if (started) return std::move(*started);
  // The job was dropped unrun; the failure is the answer, on a channel of its own.
  auto [reply, pending] = make_channel<PickAnswer>();
  (void)std::move(reply).send(PickFailed{"could not start the file chooser: " + started.error()});
  return std::move(pending);
}

// Each argument is its own element, so a title or name with spaces or quotes stays one argument.
std::vector<std::string> zenity_arguments(const PickRequest& request) {
  std::vector<std::string> args = {"zenity", "--file-selection", "--title=" + request.title};
  if (request.mode == PickMode::Save) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
    if (!request.suggested_name.empty()) args.push_back("--filename=" + request.suggested_name);
  }
  auto add_filter = [&](const std::string& label, const std::vector<std::string>& globs) {
    // A filter becomes the label, " |", then each glob after a space: "CSV" with "*.csv" gives
    // "--file-filter=CSV | *.csv".
    std::string text = "--file-filter=" + label + " |";
    for (const std::string& glob : globs) text += " " + glob;
    args.push_back(std::move(text));
  };
  for (const FileFilter& filter : request.filters) add_filter(filter.label, filter.globs);
  // The catch-all filter comes after every filter the request named.
  if (request.all_files_choice) add_filter("All files", {"*"});
  return args;
}

}  // namespace orvo::portal
