// The yardstick for start-up: a C++ program that prints one line and ends.
#include <iostream>

int main() {
    std::cout << "how many viruses do you want? (answer using digits)" << std::endl;
    return 0;
}
