#pragma once
// The automation interface the Excel export drives: the application, its
// workbooks, worksheets, ranges and the selection, with exactly the members
// the export calls. Every member that yields an object hands out a fresh
// one; nothing is cached by the caller between two chains of calls.
// Members are named after the automation members they stand for.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "BlockArray.h"

namespace qelm {

// xlWBATWorksheet: a new workbook holding one worksheet.
inline constexpr std::int16_t WorksheetTemplate = -4167;

// A range of cells, or the application's selection.
class ExcelRange {
public:
    virtual ~ExcelRange() = default;
    virtual void Select() = 0;                                // Select (method)
    virtual void SetNumberFormat(std::u16string_view) = 0;   // NumberFormat (property put)
    // Value (property put): element [a, b] lands a-1 rows below and b-1
    // columns right of the range's first cell; empty elements leave empty cells.
    virtual void SetValue(const BlockArray& block) = 0;
};

class ExcelWorksheet {
public:
    virtual ~ExcelWorksheet() = default;
    virtual void Select() = 0;                                // Select (method)
    virtual void SetName(std::u16string_view name) = 0;      // Name (property put)
    virtual std::unique_ptr<ExcelRange> Range(std::u16string_view first, std::u16string_view last) = 0;
    virtual std::unique_ptr<ExcelRange> Range(std::u16string_view cell) = 0;
};

class ExcelWorksheets {
public:
    virtual ~ExcelWorksheets() = default;
    virtual void Add() = 0;  // one more worksheet in the workbook
};

class ExcelWorkbook {
public:
    virtual ~ExcelWorkbook() = default;
    virtual std::unique_ptr<ExcelWorksheet> Worksheets(std::int32_t index) = 0;  // property get, from 1
    // The same member reached by its other spelling (names match regardless of case).
    virtual std::unique_ptr<ExcelWorksheet> WorkSheets(std::int32_t index) = 0;
    // Writes the workbook to `fileName` (a file system path); throws
    // std::runtime_error naming the path and the reason when it cannot.
    virtual void SaveAs(const std::string& fileName) = 0;
};

class ExcelWorkbooks {
public:
    virtual ~ExcelWorkbooks() = default;
    // Appends a new workbook made from `templateKind` and makes it the active one.
    virtual void Add(std::int16_t templateKind) = 0;
};

class ExcelApplication {
public:
    virtual ~ExcelApplication() = default;
    virtual void SetDisplayAlerts(bool on) = 0;
    virtual void SetVisible(bool on) = 0;
    virtual std::unique_ptr<ExcelWorkbooks> Workbooks() = 0;               // method or get
    virtual std::unique_ptr<ExcelWorkbook> Workbooks(std::int32_t index) = 0;  // property get, from 1
    virtual std::unique_ptr<ExcelWorksheets> Worksheets() = 0;             // of the active workbook
    virtual std::unique_ptr<ExcelWorksheet> Worksheets(std::int32_t index) = 0;  // of the active workbook
    virtual std::unique_ptr<ExcelRange> Selection() = 0;
    virtual void Quit() = 0;

    // Not an automation member, and no call to the server: the export tells
    // its own server that workbook `index` will get nothing more and is to
    // be saved as `fileName`. A server that keeps workbooks in memory writes
    // it out now (under a temporary name, as the save would) and lets its
    // cells go, so that at most one workbook's cells are held; SaveAs then
    // only puts the file in place. Others ignore it.
    virtual void WorkbookComplete(std::int32_t index, const std::string& fileName) {
        static_cast<void>(index);
        static_cast<void>(fileName);
    }
};

}  // namespace qelm
