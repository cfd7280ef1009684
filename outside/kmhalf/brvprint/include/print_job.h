// The application's side of a job: the named printer through the spooler,
// the job's DEVMODE (the printer's from its document properties, changed
// for the description's settings and merged by the driver when the job's
// printer DC is created or reset), the page geometry the
// printer's capabilities give for it, and the document and page calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nt/base.h>

#include "description.h"
#include "geometry.h"
#include "kmhalf.h"
#include "ntdevmode.h"

class PerPrinter;

namespace brvprint {

class PrinterJob {
 public:
  // Opens the printer; nullptr with *error set when it cannot be opened.
  static std::unique_ptr<PrinterJob> Open(const std::u16string& printer, std::string* error);
  ~PrinterJob();
  PrinterJob(const PrinterJob&) = delete;
  PrinterJob& operator=(const PrinterJob&) = delete;

  // The printer's DEVMODE with the settings applied; a page's paper and
  // orientation, when given, override the job's.
  bool DevMode(const JobSettings& job, std::optional<int16_t> paper, std::optional<Orientation> orientation,
               NTDEVMODE* out, std::string* error);
  // The printable area at the DEVMODE's resolution, paper and orientation.
  bool Geometry(const NTDEVMODE& dm, PageGeometry* out, std::string* error);

  bool StartDoc(const std::u16string& name, std::string* error);
  bool StartPage(std::string* error);
  bool EndPage(std::string* error);
  bool EndDoc(std::string* error);
  void Abort();

  // Where the pieces of the document go.
  kmhalf::PieceSink& Sink() { return *sink_; }
  // Bytes the finished document added to the port's file, when the port is
  // a file; nullopt for a device port.
  std::optional<uint64_t> PortBytes() const;
  const std::u16string& Port() const { return port_; }
  const std::u16string& Name() const { return name_; }

 private:
  PrinterJob(HANDLE printer, std::u16string name) : printer_(printer), name_(std::move(name)) {}
  bool ReadPrinter(std::string* error);
  // Whether the model has the paper and the media asked for.
  bool Offers(::PerPrinter* printer, std::optional<int16_t> paper, std::optional<uint16_t> media,
              std::string* error);
  std::optional<uint64_t> OutputSize() const;

  HANDLE printer_;
  std::u16string name_;
  std::u16string port_;
  std::u16string outputFile_;  // the file the port writes, if any
  HDC dc_ = nullptr;  // the job's printer DC, whose DEVMODE the StartDoc packets carry
  std::unique_ptr<kmhalf::SpoolerSink> sink_;
  bool docOpen_ = false;
  std::optional<uint64_t> sizeBefore_, sizeAfter_;
};

// Bytes of the DEVMODE for the StartDoc packet.
kmhalf::Bytes DevModeBytes(const NTDEVMODE& dm);

}  // namespace brvprint
