-- delete_my_account needs its confirmation word; it removes the account and
-- the teams left without members, and passes an owned team on.
begin;
select no_plan();

select is(tests.as_user('seller_a', format('select public.delete_my_account(%L)', word)), result, description)
from (values ('delete', 'ERROR 22023', 'lower case is not the word'), ('', 'ERROR 22023', 'empty is not the word'),
             (' DELETE', 'ERROR 22023', 'blanks are not part of the word')) as cases (word, result, description);
select is(tests.as_user('seller_a', 'select public.delete_my_account(null)'), 'ERROR 22023', 'no word, no deletion');

select is(tests.as_user('owner_a', 'select public.delete_my_account($$DELETE$$)', true), '', 'the owner deletes the account');
select is((select count(*) from auth.users u join tests.people p on p.id = u.id where p.name = 'owner_a'), 0::bigint,
          'the account is gone');
select is((select m.role from public.team_members m join tests.people p on p.id = m.user_id where p.name = 'seller_a'),
          'owner', 'the team passes to its remaining member');
select is(tests.as_user('outsider', 'select public.delete_my_account($$DELETE$$)', true), '', 'the outsider deletes the account');
select is((select count(*) from public.teams), 4::bigint, 'the outsider''s own team is gone with it, the others stay');

select * from finish();
rollback;
