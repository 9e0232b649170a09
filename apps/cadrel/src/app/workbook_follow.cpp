#include "app/workbook_follow.h"

#include <utility>
#include <variant>

#include "runtime/threads/job_slot.h"

namespace cadrel {

FollowNews WorkbookFollow::poll(Clock::time_point now) {
  FollowNews changed;
  if (answer_) {
    orvo::Received<Answer> received = answer_->try_recv();
    if (std::holds_alternative<orvo::ChannelEmpty>(received)) return changed;
    answer_.reset();
    if (auto* answer = std::get_if<Answer>(&received)) {
      // A stamp is kept only with its workbook: a file that did not decode
      // is read again at the next look.
      if (answer->workbook) {
        read_stamp_ = answer->stamp;
        changed.workbook = std::move(answer->workbook);
      }
      changed.writer_closed = answer->writer_closed;
    }
  }
  if (last_look_ && now - *last_look_ < kLookEvery) return changed;
  std::optional<std::filesystem::path> path = locate_();
  if (!path) return changed;
  last_look_ = now;
  auto started = orvo::start_job<Answer>(
      "cadrel-follow", [path = std::move(*path), known = read_stamp_](orvo::Sender<Answer> sender) mutable {
        return [path = std::move(path), known, sender = std::move(sender)]() mutable {
          Answer answer;
          answer.stamp = file_stamp(path);
          if (answer.stamp && answer.stamp != known) {
            LoadOutcome outcome = read_workbook_file(path);
            if (auto* loaded = std::get_if<LoadedWorkbook>(&outcome)) answer.workbook = std::move(loaded->document);
          }
          answer.writer_closed = lock_is_free(path);
          (void)std::move(sender).send(std::move(answer));
        };
      });
  // A thread that cannot start is tried again at the next look.
  if (started) answer_ = std::move(*started);
  return changed;
}

std::optional<WorkbookFollow::Clock::time_point> WorkbookFollow::next_look() const {
  if (answer_) return std::nullopt;
  if (!last_look_) return Clock::time_point{};
  return *last_look_ + kLookEvery;
}

}  // namespace cadrel
