// Error objects and the error report.
//
// Every failure of the installer is reported by message id: the text comes
// from the message library named by CErrorObjectResourceDLL, the error object
// is listed, shown through the script's alert display (unless the run is in
// batch mode or another alert is showing) and logged, and the report fails
// the caller.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "element.h"
#include "format.h"
#include "messageids.h"

class CInstallObject;

enum ErrorSeverity : int32_t {
  kSeverityFatal = 0,
  kSeverityOK = 1,
};

class CErrorObject : public virtual CSElement {
 public:
  // Lists itself; the destructor takes it off the list.
  CErrorObject(uint32_t mask, uint32_t line, WView file, WView text);
  ~CErrorObject() override;
  CErrorObject(const CErrorObject&) = delete;
  CErrorObject& operator=(const CErrorObject&) = delete;

  int Trace() override;
  // OK only for a non-zero mask.
  virtual int SetSeverity();
  // Every report is meant for display.
  virtual int SetLogOnly();
  virtual WString GetText() const { return text_; }
  virtual int DeleteSelf();
  // Shows (unless another report is showing or there is no alert display),
  // logs, and answers whether the severity is OK.
  virtual int Report();

  int32_t Severity() const { return severity_; }
  bool LogOnly() const { return logOnly_; }
  // The alert shows the generic fatal text instead of this object's text.
  bool GenericAlertText() const { return genericAlertText_; }

 protected:
  uint32_t mask_;
  uint32_t line_;
  WString file_;
  WString text_;
  int32_t severity_ = kSeverityFatal;
  bool logOnly_ = false;
  bool genericAlertText_ = true;
};

// The error object of the project-level dialogs: the alert shows its text.
class CPrjErrorObject : public CErrorObject {
 public:
  CPrjErrorObject(uint32_t mask, uint32_t line, WView file, WView text);
};

// The display action that shows the alert dialog, or none.
class AlertDisplayHolder {
 public:
  AlertDisplayHolder();
  ~AlertDisplayHolder();
  CInstallObject* Display() const { return display_.get(); }

 private:
  std::unique_ptr<CInstallObject> display_;
};

class AlertDispatcher {
 public:
  // Shows the error unless another report is being handled.
  void Handle(CErrorObject* error);
  AlertDisplayHolder& Holder() { return holder_; }

 private:
  // A report that arrives while another is shown skips its display; a flag,
  // not a lock, so a display thread's report never waits for the dialog.
  static std::atomic<bool> busy_;
  AlertDisplayHolder holder_;
};

// Made at the first report; the alert display is prepared with it.
AlertDispatcher* GetAlertDispatcher();
// Frees the dispatcher and the holder with its display action.
void DeleteAlertDispatcher();

CErrorObject* GetLastErrorObject();
// The listed error objects in the order they were made.
std::vector<CErrorObject*> ErrorObjects();
// Every listed error object deletes itself.
void DeleteErrorObjects();

int ReportErrorArgs(uint32_t mask, uint32_t line, WView file, uint32_t id, const FormatArg* args, size_t count);
int ReportProjectErrorArgs(uint32_t mask, uint32_t line, WView file, uint32_t id, const FormatArg* args,
                           size_t count);

// Reports message `message` with its texts; 0 (the caller fails) for every
// report the installer makes, whose mask is 0.
template <size_t N, typename... Args>
int ReportError(uint32_t mask, uint32_t line, WView file, MessageId<N> message, const Args&... args) {
  static_assert(sizeof...(Args) == N, "the message takes another number of texts");
  const std::array<FormatArg, N> list{FormatArg(args)...};
  return ReportErrorArgs(mask, line, file, message.id, list.data(), N);
}

// Project messages are numbered by the dialogs' own library.
template <typename... Args>
int ReportProjectError(uint32_t mask, uint32_t line, WView file, uint32_t id, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return ReportProjectErrorArgs(mask, line, file, id, list.data(), list.size());
}
