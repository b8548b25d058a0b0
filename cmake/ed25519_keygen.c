/* Prints a fresh Ed25519 key pair as "<private seed hex> <public key hex>".
   Run once at configure time when no update public key is given for the build. */
#include <openssl/evp.h>
#include <stdio.h>

static void print_hex(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) printf("%02x", p[i]);
}

int main(void) {
  EVP_PKEY* key = NULL;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, NULL);
  if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) return 1;
  unsigned char priv[32], pub[32];
  size_t privLen = sizeof priv, pubLen = sizeof pub;
  if (EVP_PKEY_get_raw_private_key(key, priv, &privLen) != 1 || privLen != 32) return 1;
  if (EVP_PKEY_get_raw_public_key(key, pub, &pubLen) != 1 || pubLen != 32) return 1;
  print_hex(priv, privLen);
  printf(" ");
  print_hex(pub, pubLen);
  printf("\n");
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(ctx);
  return 0;
}
