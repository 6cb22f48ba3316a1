// One instance per process, made on first use and destroyed at exit.
#pragma once

template <class T>
class Singleton {
 public:
  static T* getInstance() {
    static T instance;
    return &instance;
  }

 protected:
  Singleton() = default;
  ~Singleton() = default;
};
