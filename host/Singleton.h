// One instance per process, made on first use (a function-local static, destroyed at exit). The host and the
// input layer share this one template: two templates of one name in one program would break the
// one-definition rule, and no file could include both users.
#pragma once

template <class T>
class Singleton {
 public:
  static T* getInstance() {
    static T instance;
    return &instance;
  }
  static T* GetInstancePtr() { return getInstance(); }

 protected:
  Singleton() = default;
  ~Singleton() = default;
};
