#include <cstdio>

int main() {
    std::printf("demo: kinematics coming up\n");
    return 0;
}
