// The records of the game's extension packages as the EXTN chunk lists them: packages hold files,
// files hold functions (and constants, which nothing fills). Every text is the record's own copy;
// an absent text reads as null.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CExtensionPackage;

// A text field that may be absent.
class ExtensionText {
 public:
  const char* Get() const { return text_ ? text_->c_str() : nullptr; }
  void Set(const char* text) {
    if (text == nullptr) {
      text_.reset();
    } else {
      text_ = std::string(text);
    }
  }

 private:
  std::optional<std::string> text_;
};

class CExtensionConstant {
 public:
  virtual ~CExtensionConstant() = default;
  const char* GetName() const { return name_.Get(); }
  void SetName(const char* name) { name_.Set(name); }
  const char* GetValue() const { return value_.Get(); }
  void SetValue(const char* value) { value_.Set(value); }

 private:
  ExtensionText name_;
  ExtensionText value_;
};

class CExtensionFunction {
 public:
  static constexpr int32_t kArgumentSlots = 16;
  // Argument and result kind 1 is a text; any other kind a real.
  static constexpr int32_t kKindText = 1;

  CExtensionFunction();
  virtual ~CExtensionFunction() = default;

  const char* GetName() const { return name_.Get(); }
  void SetName(const char* name) { name_.Set(name); }
  const char* GetExternalName() const { return externalName_.Get(); }
  void SetExternalName(const char* name) { externalName_.Set(name); }
  int32_t GetCallKind() const { return callKind_; }
  void SetCallKind(int32_t kind) { callKind_ = kind; }
  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  int32_t GetArgCount() const { return argCount_; }
  void SetArgCount(int32_t count) { argCount_ = count; }
  // 2 (a real) outside 0..15; writes there are dropped.
  int32_t GetArgKind(int32_t i) const;
  void SetArgKind(int32_t i, int32_t kind);
  int32_t GetReturnKind() const { return returnKind_; }
  void SetReturnKind(int32_t kind) { returnKind_ = kind; }
  CExtensionPackage* GetPackage() const { return package_; }
  void SetPackage(CExtensionPackage* package) { package_ = package; }

 private:
  ExtensionText name_;
  ExtensionText externalName_;
  int32_t callKind_ = 0;
  int32_t id_ = 0;
  int32_t argCount_ = -1;
  int32_t argKinds_[kArgumentSlots];
  int32_t returnKind_ = 2;
  CExtensionPackage* package_ = nullptr;
};

class CExtensionFile {
 public:
  virtual ~CExtensionFile() = default;

  const char* GetFilename() const { return filename_.Get(); }
  void SetFilename(const char* name) { filename_.Set(name); }
  int32_t GetKind() const { return kind_; }
  void SetKind(int32_t kind) { kind_ = kind; }
  const char* GetInit() const { return init_.Get(); }
  void SetInit(const char* name) { init_.Set(name); }
  const char* GetFinal() const { return final_.Get(); }
  void SetFinal(const char* name) { final_.Set(name); }

  int32_t GetFunctionCount() const { return static_cast<int32_t>(functions_.size()); }
  // Records past the new count go; new slots get fresh records.
  void SetFunctionCount(int32_t count);
  CExtensionFunction* GetFunction(int32_t i) const;  // null outside the list
  int32_t GetConstantCount() const { return static_cast<int32_t>(constants_.size()); }
  void SetConstantCount(int32_t count);
  CExtensionConstant* GetConstant(int32_t i) const;
  // The first function with exactly that name, null when none.
  CExtensionFunction* FindFunction(const char* name) const;

 private:
  ExtensionText filename_;
  int32_t kind_ = 0;
  ExtensionText init_;
  ExtensionText final_;
  std::vector<std::unique_ptr<CExtensionFunction>> functions_;
  std::vector<std::unique_ptr<CExtensionConstant>> constants_;
};

class CExtensionPackage {
 public:
  CExtensionPackage();  // named "temp<n>" until the chunk names it
  virtual ~CExtensionPackage() = default;

  const char* GetName() const { return name_.Get(); }
  void SetName(const char* name) { name_.Set(name); }
  // Two texts of the package record that nothing reads.
  const char* GetSecondText() const { return second_.Get(); }
  void SetSecondText(const char* text) { second_.Set(text); }
  const char* GetThirdText() const { return third_.Get(); }
  void SetThirdText(const char* text) { third_.Set(text); }

  int32_t GetFileCount() const { return static_cast<int32_t>(files_.size()); }
  void SetFileCount(int32_t count);
  CExtensionFile* GetFile(int32_t i) const;  // null outside the list
  // The first function of that name over the files in order, null when none.
  CExtensionFunction* FindFunction(const char* name) const;

 private:
  ExtensionText second_;
  ExtensionText name_;
  ExtensionText third_;
  std::vector<std::unique_ptr<CExtensionFile>> files_;
};
