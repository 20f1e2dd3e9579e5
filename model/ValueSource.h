// Expression trees of the conversion script. Every value is a text: "!NULL" stands for SQL
// NULL, comparisons give "1" or the empty text, and a condition is false only when empty.
// Built bottom-up by the parser; evaluated once per use by the copy engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rowhaul {

class TableDirective;

class ValueSource {
 public:
  virtual ~ValueSource() = default;
  // Writes the value into out (replacing it); false when it cannot be produced.
  virtual bool getValue(std::string& out) = 0;
  // A rendering of the tree for tests and diagnostics, e.g. concat(const("a"), var(x)).
  virtual std::string describe() const = 0;
};

class ConstantValue : public ValueSource {
 public:
  explicit ConstantValue(std::string value);
  explicit ConstantValue(int32_t number);
  bool getValue(std::string& out) override;
  std::string describe() const override;

 private:
  std::string value_;
};

class VariableRef : public ValueSource {
 public:
  VariableRef(TableDirective* directive, std::string name);
  bool getValue(std::string& out) override;
  std::string describe() const override;

 private:
  TableDirective* directive_;  // not owned
  std::string name_;
};

class PreselectRef : public ValueSource {
 public:
  PreselectRef(TableDirective* directive, int32_t index);
  bool getValue(std::string& out) override;
  std::string describe() const override;

 private:
  TableDirective* directive_;  // not owned
  int32_t index_;
};

class EvaluateValue : public ValueSource {
 public:
  // Registers itself with the directive.
  EvaluateValue(TableDirective* directive, std::string query);
  bool getValue(std::string& out) override;
  std::string describe() const override;

  const std::string& query() const { return query_; }
  void setValue(const std::string& text, bool valid);

 private:
  bool valid_ = false;
  std::string query_;
  std::string current_;
};

class CompoundValue : public ValueSource {
 public:
  explicit CompoundValue(std::vector<std::unique_ptr<ValueSource>> members);
  bool getValue(std::string& out) override;
  std::string describe() const override;

 private:
  uint32_t cursor_ = 0;
  std::vector<std::unique_ptr<ValueSource>> members_;
};

class ConditionalValue : public ValueSource {
 public:
  ConditionalValue(std::unique_ptr<ValueSource> condition, std::unique_ptr<ValueSource> whenTrue,
                   std::unique_ptr<ValueSource> whenFalse);
  bool getValue(std::string& out) override;
  std::string describe() const override;

 private:
  std::unique_ptr<ValueSource> condition_;
  std::unique_ptr<ValueSource> whenTrue_;
  std::unique_ptr<ValueSource> whenFalse_;
};

class OperatorValue : public ValueSource {
 public:
  OperatorValue(std::unique_ptr<ValueSource> left, std::unique_ptr<ValueSource> right);

 protected:
  std::unique_ptr<ValueSource> left_;
  std::unique_ptr<ValueSource> right_;
};

class ConcatOperator : public OperatorValue {
 public:
  using OperatorValue::OperatorValue;
  bool getValue(std::string& out) override;
  std::string describe() const override;
};

class EqualOperator : public OperatorValue {
 public:
  using OperatorValue::OperatorValue;
  bool getValue(std::string& out) override;
  std::string describe() const override;
};

class NotEqualOperator : public OperatorValue {
 public:
  using OperatorValue::OperatorValue;
  bool getValue(std::string& out) override;
  std::string describe() const override;
};

class LessOperator : public OperatorValue {
 public:
  using OperatorValue::OperatorValue;
  bool getValue(std::string& out) override;
  std::string describe() const override;
};

class LessEqualOperator : public OperatorValue {
 public:
  using OperatorValue::OperatorValue;
  bool getValue(std::string& out) override;
  std::string describe() const override;
};

}  // namespace rowhaul
