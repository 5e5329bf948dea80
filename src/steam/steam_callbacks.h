// How the services hear the library's answers. A SteamCallback is registered for its callback id
// while it lives and calls its owner's member for every such record. A SteamCallResult is bound to
// one call handle; its answer arrives in OnResult. One-shot handlers are owned by the binding's
// list of live handlers until they answer (they then delete themselves) or Steam shuts down.
#pragma once
#include <cstdint>

#include "steam/steam_binding.h"
#include "steam/steam_sdk.h"

template <class Owner, class Record>
class SteamCallback final : public CCallbackBase {
 public:
  using Handler = void (Owner::*)(Record* record);
  SteamCallback(Owner* owner, Handler handler) : owner_(owner), handler_(handler) {
    callbackId = Record::kCallbackId;
    SteamBinding_RegisterCallback(this, Record::kCallbackId);
  }
  ~SteamCallback() { SteamBinding_UnregisterCallback(this); }
  SteamCallback(const SteamCallback&) = delete;
  SteamCallback& operator=(const SteamCallback&) = delete;

  void Run(void* record) override { (owner_->*handler_)(static_cast<Record*>(record)); }
  void Run(void* record, bool, SteamAPICall_t) override { Run(record); }
  int32_t GetCallbackSizeBytes() override { return static_cast<int32_t>(sizeof(Record)); }

 private:
  Owner* owner_;
  Handler handler_;
};

class SteamCallResult : public CCallbackBase {
 public:
  explicit SteamCallResult(int32_t id);
  virtual ~SteamCallResult();
  SteamCallResult(const SteamCallResult&) = delete;
  SteamCallResult& operator=(const SteamCallResult&) = delete;

  // Unregisters a handle still held, keeps the new one and registers it when it is not 0.
  void Bind(SteamAPICall_t call);
  // Unregisters the handle held and forgets it.
  void Cancel();
  SteamAPICall_t Call() const { return call_; }

  void Run(void* record) override { Run(record, false, call_); }
  void Run(void* record, bool ioFailure, SteamAPICall_t call) override;
  int32_t GetCallbackSizeBytes() override { return size_; }

 protected:
  // The answer. Return true to be kept (bound again), false to be deleted.
  virtual bool OnResult(void* record, bool ioFailure) = 0;
  void SetRecordSize(int32_t size) { size_ = size; }

 private:
  SteamAPICall_t call_ = 0;
  int32_t size_ = 0;
};

// Makes a one-shot handler of the type and binds it to the call.
template <class Handler, class... Args>
Handler* SteamCallResult_Start(SteamAPICall_t call, Args&&... args) {
  auto* handler = new Handler(static_cast<Args&&>(args)...);
  handler->Bind(call);
  return handler;
}

// Deletes every one-shot handler still waiting (Steam's shutdown).
void SteamCallResult_DeleteAll();
