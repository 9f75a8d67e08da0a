/*
 * Moves key requests from a page's message to its reply across two queues. Steps run on the
 * handler's serial work queue, and their answers are posted to the main queue, where the reply is
 * given. run() checks neither the lock nor a prompt already up; prompt() checks both before it
 * queues anything.
 */
#include "portal/app/key_channel_handler.hpp"

#include "portal/app/key_handler_reply.hpp"

#include <string>

namespace qlm {

KeyChannelHandler::KeyChannelHandler(std::string_view queueLabel, std::function<bool(const ScriptMessage&)> mayAsk,
                                     std::function<bool()> isLocked, KeyServices services, MainQueue& mainQueue)
    : mayAsk_(std::move(mayAsk)),
      isLocked_(std::move(isLocked)),
      services_(services),
      mainQueue_(mainQueue),
      work_(std::make_shared<SerialWorkQueue>(std::string(queueLabel))) {}

bool KeyChannelHandler::accepts(const ScriptMessage& message, std::string_view channel) const {
  return message.name == channel && mayAsk_ && mayAsk_(message);
}

void KeyChannelHandler::run(UniqueFunction<StaffDeviceKeyAnswer()> work,
                            UniqueFunction<void(StaffDeviceKeyAnswer)> then) {
  // The job keeps a reference to the main queue, which must therefore outlive it.
  work_->post([&main = mainQueue_, work = std::move(work), then = std::move(then)]() mutable {
    auto answer = work();
    main.post([then = std::move(then), answer = std::move(answer)]() mutable { then(std::move(answer)); });
  });
}

void KeyChannelHandler::prompt(PromptStep step, ScriptReply reply) {
  if (isLocked_()) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unavailable));
  if (prompting_) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));  // one prompt at a time
  prompting_ = true;
  // Holds the handler weakly, so the page gets its reply even when the handler is gone.
  auto finish = [weak = weak_from_this(), reply = std::move(reply)](StaffDeviceKeyAnswer answer) mutable {
    if (auto self = weak.lock()) self->prompting_ = false;
    reply(keyHandlerReply(answer));
  };
  Once<StaffDeviceKeyAnswer> done(
      [&main = mainQueue_, finish = std::move(finish)](StaffDeviceKeyAnswer answer) mutable {
        main.post([finish = std::move(finish), answer = std::move(answer)]() mutable { finish(std::move(answer)); });
      },
      StaffDeviceKeyAnswer::refused(StaffDeviceKeyRefusal::unknown));
  // A strong pointer here would let the queue's own job keep the queue alive.
  work_->post(
      [services = services_, queue = std::weak_ptr(work_), step = std::move(step), done = std::move(done)]() mutable {
        auto on = queue.lock();
        if (!on) return;
        step(services, on, std::move(done));
      });
}

}  // namespace qlm
